// The numeric test and the conversions on arbitrary text, checked against each other and
// against Qt's own parsers on the texts that the rule accepts.
#include "toolkit/numbers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The abort is what makes the fuzzer record the input as a failure, so the text goes to stderr
// first.
void require(bool holds, const char* what, const QString& text) {
    if (holds)
        return;
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

void check(const QString& text) {
    using namespace toolkit;
    const bool numeric = isNumeric(text);
    const auto quantity = toQuantity(text);
    const auto id = toId(text);
    const QString core = text.trimmed();
    // What a typed number reads as: full-width forms and thousands separators gone.
    const QString plain = plainNumber(text).trimmed();
    const bool point = core.contains(u'.');

    require(plainNumber(plainNumber(text)) == plainNumber(text), "plainNumber is not stable", text);
    require(!quantity || numeric, "toQuantity accepts a non-number", text);
    require(!id || numeric, "toId accepts a non-number", text);
    require(!id || !point, "toId accepts a decimal point", text);
    if (!numeric)
        return;

    if (!plain.contains(u'.')) {
        bool ok = false;
        const qlonglong ref = plain.toLongLong(&ok, 10);
        // IDs are read as stored, never as typed.
        if (plain == core)
            require(ok == id.has_value() && (!ok || ref == *id), "toId differs from Qt", text);
        const bool fits = ok && ref >= INT32_MIN && ref <= INT32_MAX;
        require(fits == quantity.has_value() && (!fits || ref == *quantity),
                "toQuantity differs from Qt", text);
    }
    if (quantity) {
        bool ok = false;
        const double ref = plain.toDouble(&ok);
        require(ok && ref == double(*quantity), "toQuantity differs from toDouble", text);
        const QString back = QString::number(*quantity);
        require(toQuantity(back) == quantity, "quantity does not round-trip", text);
        require(toQuantity(grouped(*quantity)) == quantity, "grouped quantity does not round-trip",
                text);
    }
    if (id)
        require(toId(QString::number(*id)) == id, "id does not round-trip", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    check(QString::fromUtf8(bytes, qsizetype(size)));
    // Also as UTF-16, where every code unit can be reached, lone surrogates included.
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    // An odd last byte is dropped: 5 bytes make 2 code units, and 4 bytes are copied.
    std::memcpy(utf16.data(), data, size_t(utf16.size()) * sizeof(QChar));
    check(utf16);
    return 0;
}
