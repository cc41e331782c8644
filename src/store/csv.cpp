#include "store/csv.h"

#include <QStringDecoder>

#include <csv.h>

#include <algorithm>
#include <cstring>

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

bool startsFormula(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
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
    qsizetype longest = Stream::kNoLimit;
    QByteArray fields;
    std::vector<qsizetype> ends;
    std::vector<QByteArrayView> views;
    int recordLine = 0;
    int line = 1;
    bool inRecord = false;
    bool cut = false;     // the record has a field past the limit
    bool cutting = false; // the field being read was cut
    int cutBreaks = 0;    // the line breaks in what was let go of it

    static void onField(void* data, size_t size, void* self) {
        auto* r = static_cast<Reader*>(self);
        const QByteArrayView bytes(static_cast<const char*>(data), qsizetype(size));
        if (!r->inRecord) {
            r->recordLine = r->line;
            r->inRecord = true;
        }
        r->fields.append(bytes);
        r->ends.push_back(r->fields.size());
        r->line += int(bytes.count('\n')) + r->cutBreaks;
        r->cut = r->cut || r->cutting || (r->longest >= 0 && bytes.size() > r->longest);
        r->cutting = false;
        r->cutBreaks = 0;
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
            (*r->each)(r->recordLine, r->views, r->cut);
        }
        r->fields.clear();
        r->ends.clear();
        r->inRecord = false;
        r->cut = false;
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

// With a limit the parser is given this much at a time, and the field it holds is cut back
// between two calls: its buffer never grows far past the limit.
constexpr qsizetype kSlice = 4096;
// Of the blanks at the end of a cut field, this many are kept for the parser to drop.
constexpr size_t kKeptBlanks = 16;

} // namespace

bool needsGuard(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == '\'')
        ++i;
    return i < text.size() && startsFormula(text[i]);
}

QByteArray guard(QByteArrayView text) {
    if (!needsGuard(text))
        return text.toByteArray();
    QByteArray out;
    out.reserve(text.size() + 1);
    out.append('\'');
    out.append(text);
    return out;
}

QString guard(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return needsGuard(utf8) ? QLatin1Char('\'') + text : text;
}

QByteArrayView unguard(QByteArrayView field) {
    if (field.startsWith('\'') && needsGuard(field))
        return field.sliced(1);
    return field;
}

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

struct Stream::State {
    EachRecord each;
    csv_parser parser;
    bool ready = false;
    Reader reader{&each, Stream::kNoLimit, {}, {}, {}};
    bool head = true;  // the first bytes, until a byte-order mark can be told
    QByteArray unsure; // the first bytes, or the end of a character cut by a piece's end
    bool badUtf8 = false;
    bool stopped = false; // the parser refused
    int stopLine = 0;
    qint64 lines = 0; // line breaks in the slices parsed before this one

    // Checks the bytes held and `piece` as UTF-8, all but a character cut at the end unless
    // it is the last.
    void check(QByteArrayView piece, bool last) {
        if (badUtf8)
            return;
        unsure.append(piece);
        qsizetype n = unsure.size();
        if (!last) {
            // Up to the byte that starts the last character, which the next piece may end.
            qsizetype start = n;
            while (start > 0 && n - start < 4)
                if ((uchar(unsure[--start]) & 0xC0) != 0x80)
                    break;
            if (start < n && (uchar(unsure[start]) & 0xC0) == 0xC0)
                n = start;
        }
        if (!validUtf8(QByteArrayView(unsure).first(n)))
            badUtf8 = true;
        unsure.remove(0, n);
    }
    // The parser holds the field it reads whole. Past the limit all of it but its first bytes
    // and its end is let go: the parser looks back at the end only, to drop the blanks before
    // a delimiter and the quote that closed the field. The line breaks let go still count.
    void cutField() {
        const size_t keep = size_t(reader.longest) + 1;
        const size_t blanks = std::min(parser.spaces, kKeptBlanks);
        const size_t end = blanks + 1;
        if (parser.entry_pos <= keep + end)
            return;
        unsigned char* buf = parser.entry_buf;
        const size_t from = parser.entry_pos - end;
        reader.cutBreaks += int(std::count(buf + keep, buf + from, '\n'));
        std::memmove(buf + keep, buf + from, end);
        parser.entry_pos = keep + end;
        parser.spaces = blanks;
        reader.cutting = true;
    }
    void parse(QByteArrayView piece) {
        if (badUtf8 || stopped || !ready)
            return;
        const qsizetype slice = reader.longest >= 0 ? kSlice : piece.size();
        for (qsizetype at = 0; at < piece.size(); at += slice) {
            const QByteArrayView part = piece.sliced(at, std::min(slice, piece.size() - at));
            const size_t done = csv_parse(&parser, part.data(), size_t(part.size()),
                                          Reader::onField, Reader::onRecord, &reader);
            if (done != size_t(part.size())) {
                stopped = true;
                stopLine = 1 + int(lines + part.first(qsizetype(done)).count('\n'));
                return;
            }
            lines += part.count('\n');
            if (reader.longest >= 0)
                cutField();
        }
    }
    void take(QByteArrayView piece, bool last) {
        check(piece, last);
        parse(piece);
    }
    void takeHead(bool last) {
        head = false;
        QByteArray first = std::move(unsure);
        unsure.clear();
        QByteArrayView v(first);
        if (v.startsWith(QByteArrayView(kByteOrderMark)))
            v = v.sliced(3);
        take(v, last);
    }
};

Stream::Stream(EachRecord each, qsizetype longest) : m(std::make_unique<State>()) {
    m->each = std::move(each);
    m->reader.longest = longest;
    m->ready = csv_init(&m->parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) == 0;
    if (m->ready) {
        csv_set_term_func(&m->parser, isTerminator);
        csv_set_space_func(&m->parser, isBlank);
    }
}

Stream::~Stream() {
    if (m->ready)
        csv_free(&m->parser);
}

void Stream::feed(QByteArrayView piece) {
    if (m->head) {
        m->unsure.append(piece);
        if (m->unsure.size() >= 3)
            m->takeHead(false);
        return;
    }
    m->take(piece, false);
}

Parsed Stream::finish() {
    if (m->head)
        m->takeHead(true);
    else
        m->check({}, true);
    Parsed out;
    if (m->badUtf8) {
        out.error = Parsed::Error::NotUtf8;
        return out;
    }
    if (!m->ready) {
        out.error = Parsed::Error::Malformed;
        return out;
    }
    if (m->stopped) {
        out.error = Parsed::Error::Malformed;
        out.errorLine = m->stopLine;
        return out;
    }
    if (csv_fini(&m->parser, Reader::onField, Reader::onRecord, &m->reader) != 0) {
        out.error = Parsed::Error::Malformed;
        out.errorLine = m->reader.inRecord ? m->reader.recordLine : m->reader.line;
    }
    return out;
}

Parsed parse(QByteArrayView bytes, qsizetype longest) {
    std::vector<Record> records;
    Stream stream(
        [&](int line, const std::vector<QByteArrayView>& fields, bool cut) {
            Record r{line, {}, cut};
            r.fields.reserve(qsizetype(fields.size()));
            for (QByteArrayView f : fields)
                r.fields << QString::fromUtf8(f);
            records.push_back(std::move(r));
        },
        longest);
    stream.feed(bytes);
    Parsed out = stream.finish();
    if (out.ok())
        out.records = std::move(records);
    return out;
}

} // namespace store::csv
