#include "store/csv.h"

#include <QStringDecoder>

#include <csv.h>

namespace store::csv {

namespace {

bool needsQuotes(QByteArrayView f) {
    for (char c : f)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

void appendField(QByteArray& out, QByteArrayView f) {
    if (!needsQuotes(f)) {
        out.append(f);
        return;
    }
    out.append('"');
    for (char c : f) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

// Only LF ends a record, so that every record's line can be counted; the CR before it is taken
// as blank space, which the parser drops around unquoted fields and after a closing quote.
int isTerminator(unsigned char c) {
    return c == CSV_LF;
}
int isBlank(unsigned char c) {
    return c == CSV_CR;
}

struct Reader {
    Parsed* out;
    Record current;
    int line = 1;
    bool inRecord = false;

    static void onField(void* data, size_t size, void* self) {
        auto* r = static_cast<Reader*>(self);
        const QByteArrayView bytes(static_cast<const char*>(data), qsizetype(size));
        if (!r->inRecord) {
            r->current.line = r->line;
            r->inRecord = true;
        }
        r->current.fields << QString::fromUtf8(bytes);
        r->line += int(bytes.count('\n'));
    }
    static void onRecord(int terminator, void* self) {
        auto* r = static_cast<Reader*>(self);
        if (r->inRecord)
            r->out->records.push_back(std::move(r->current));
        r->current = {};
        r->inRecord = false;
        if (terminator == CSV_LF)
            ++r->line;
    }
};

} // namespace

void appendRecord(QByteArray& out, const std::vector<QByteArrayView>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendField(out, fields[i]);
    }
    out.append("\r\n");
}

void appendRecord(QByteArray& out, const QStringList& fields) {
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(fields.size()));
    for (const QString& f : fields)
        utf8.push_back(f.toUtf8());
    std::vector<QByteArrayView> views(utf8.begin(), utf8.end());
    appendRecord(out, views);
}

Parsed parse(QByteArrayView bytes) {
    Parsed out;
    if (bytes.startsWith(QByteArrayView(kByteOrderMark)))
        bytes = bytes.sliced(3);
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString ignored = utf8(bytes);
        if (utf8.hasError()) {
            out.error = Parsed::Error::NotUtf8;
            return out;
        }
    }
    csv_parser p;
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
        out.error = Parsed::Error::Malformed;
        return out;
    }
    csv_set_term_func(&p, isTerminator);
    csv_set_space_func(&p, isBlank);
    Reader reader{&out, {}, 1, false};
    const size_t done = csv_parse(&p, bytes.data(), size_t(bytes.size()), Reader::onField,
                                  Reader::onRecord, &reader);
    const bool parsed = done == size_t(bytes.size());
    const bool finished = parsed && csv_fini(&p, Reader::onField, Reader::onRecord, &reader) == 0;
    csv_free(&p);
    if (!finished) {
        out.error = Parsed::Error::Malformed;
        // The line where the parser stopped, or where the open quote began.
        out.errorLine = parsed ? reader.current.line > 0 ? reader.current.line : reader.line
                               : 1 + int(bytes.first(qsizetype(done)).count('\n'));
        out.records.clear();
    }
    return out;
}

} // namespace store::csv
