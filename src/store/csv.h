#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace store::csv {

// Comma-separated values as RFC 4180 has them: a field holding a comma, a quote or a line
// break is quoted, its quotes doubled; records end in CRLF. Files are UTF-8 and begin with a
// byte-order mark, so that spreadsheets in a Korean locale read them as such.

// Appends one record, its line break included. Fields go as they are: guard() a text first.
void appendRecord(QByteArray& out, const QStringList& fields);
void appendRecord(QByteArray& out, const std::vector<QByteArrayView>& utf8Fields);
inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A spreadsheet runs a cell that begins with =, +, - or @ as a formula, and takes a tab or a
// carriage return in front as a sign of one. A text that begins so, after any apostrophes, is
// written with one apostrophe more in front, which a spreadsheet shows as text; unguard() takes
// it off, so that every text reads back as it was written, one that begins with "'=" included.
bool needsGuard(QByteArrayView text);
QByteArray guard(QByteArrayView text);
QString guard(const QString& text);
QByteArrayView unguard(QByteArrayView field);

struct Record {
    int line = 0; // where it begins in the file, from 1
    QStringList fields;
    bool cut = false; // a field was longer than the limit
};

struct Parsed {
    enum class Error { None, NotUtf8, Malformed };
    Error error = Error::None;
    int errorLine = 0; // for Malformed
    std::vector<Record> records;
    bool ok() const { return error == Error::None; }
};

// Reads records a piece at a time, so that a large file is never held whole. A byte-order mark
// in front is skipped; blank lines are no records; the last line break may be missing; CRLF
// and LF both end a record. A quote left open, or text after a closing quote, makes the input
// Malformed. Records go to `each` as they end: its line, its fields as UTF-8, valid during the
// call, and whether a field was longer than `longest` bytes. Such a field reaches `each` cut
// to a little over `longest` bytes (not always at a character's end), and no more of it is
// held meanwhile. When the result is not ok, what `each` saw counts for nothing.
using EachRecord =
    std::function<void(int line, const std::vector<QByteArrayView>& fields, bool cut)>;
class Stream {
public:
    static constexpr qsizetype kNoLimit = -1;
    explicit Stream(EachRecord each, qsizetype longest = kNoLimit);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    void feed(QByteArrayView piece);
    Parsed finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

// The whole input at once, its records kept.
Parsed parse(QByteArrayView bytes, qsizetype longest = Stream::kNoLimit);

} // namespace store::csv
