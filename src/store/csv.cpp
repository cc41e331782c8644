#include "store/csv.h"

#include <QStringDecoder>

#include <csv.h>

#include <algorithm>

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

// Gathers one record's fields in a buffer used again for every record: a record costs no
// allocation of its own.
struct Reader {
    const EachRecord* each;
    QByteArray fields;
    std::vector<qsizetype> ends;
    std::vector<QByteArrayView> views;
    int recordLine = 0;
    int line = 1;
    bool inRecord = false;

    static void onField(void* data, size_t size, void* self) {
        auto* r = static_cast<Reader*>(self);
        const QByteArrayView bytes(static_cast<const char*>(data), qsizetype(size));
        if (!r->inRecord) {
            r->recordLine = r->line;
            r->inRecord = true;
        }
        r->fields.append(bytes);
        r->ends.push_back(r->fields.size());
        r->line += int(bytes.count('\n'));
    }
    static void onRecord(int terminator, void* self) {
        auto* r = static_cast<Reader*>(self);
        if (r->inRecord) {
            r->views.clear();
            qsizetype from = 0;
            for (qsizetype end : r->ends) {
                r->views.push_back(QByteArrayView(r->fields).sliced(from, end - from));
                from = end;
            }
            (*r->each)(r->recordLine, r->views);
        }
        r->fields.clear();
        r->ends.clear();
        r->inRecord = false;
        if (terminator == CSV_LF)
            ++r->line;
    }
};

// Valid UTF-8 throughout, checked a piece at a time so that no decoded copy of a large file is
// held. Pieces end before a byte that starts a character: a valid sequence never spans two.
bool validUtf8(QByteArrayView bytes) {
    constexpr qsizetype kPiece = 1 << 16;
    while (!bytes.isEmpty()) {
        qsizetype n = std::min(kPiece, bytes.size());
        for (int back = 0; back < 3 && n < bytes.size() && (uchar(bytes[n]) & 0xC0) == 0x80; ++back)
            --n;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString ignored = utf8(bytes.first(n));
        if (utf8.hasError())
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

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

Parsed parse(QByteArrayView bytes, const EachRecord& each) {
    Parsed out;
    if (bytes.startsWith(QByteArrayView(kByteOrderMark)))
        bytes = bytes.sliced(3);
    if (!validUtf8(bytes)) {
        out.error = Parsed::Error::NotUtf8;
        return out;
    }
    csv_parser p;
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
        out.error = Parsed::Error::Malformed;
        return out;
    }
    csv_set_term_func(&p, isTerminator);
    csv_set_space_func(&p, isBlank);
    Reader reader{&each, {}, {}, {}, 0, 1, false};
    const size_t done = csv_parse(&p, bytes.data(), size_t(bytes.size()), Reader::onField,
                                  Reader::onRecord, &reader);
    const bool parsed = done == size_t(bytes.size());
    const bool finished = parsed && csv_fini(&p, Reader::onField, Reader::onRecord, &reader) == 0;
    csv_free(&p);
    if (!finished) {
        out.error = Parsed::Error::Malformed;
        // The line where the parser stopped, or where the open quote began.
        out.errorLine = parsed ? reader.inRecord ? reader.recordLine : reader.line
                               : 1 + int(bytes.first(qsizetype(done)).count('\n'));
    }
    return out;
}

Parsed parse(QByteArrayView bytes) {
    std::vector<Record> records;
    Parsed out = parse(bytes, [&](int line, const std::vector<QByteArrayView>& fields) {
        Record r{line, {}};
        r.fields.reserve(qsizetype(fields.size()));
        for (QByteArrayView f : fields)
            r.fields << QString::fromUtf8(f);
        records.push_back(std::move(r));
    });
    if (out.ok())
        out.records = std::move(records);
    return out;
}

} // namespace store::csv
