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

// Appends one record, its line break included.
void appendRecord(QByteArray& out, const QStringList& fields);
void appendRecord(QByteArray& out, const std::vector<QByteArrayView>& utf8Fields);
inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct Record {
    int line = 0; // where it begins in the file, from 1
    QStringList fields;
};

struct Parsed {
    enum class Error { None, NotUtf8, Malformed };
    Error error = Error::None;
    int errorLine = 0; // for Malformed
    std::vector<Record> records;
    bool ok() const { return error == Error::None; }
};

// Reads every record. A byte-order mark in front is skipped; blank lines are no records; the
// last line break may be missing; CRLF and LF both end a record. A quote left open, or text
// after a closing quote, makes the input Malformed.
Parsed parse(QByteArrayView bytes);
// The same reading, handing each record to `each` as it ends instead of keeping it: its line
// and its fields as UTF-8, valid during the call. The result carries no records; when it is
// not ok, what `each` saw counts for nothing.
using EachRecord = std::function<void(int line, const std::vector<QByteArrayView>& fields)>;
Parsed parse(QByteArrayView bytes, const EachRecord& each);

// The same reading fed a piece at a time, so that a large file is never held whole: finish()
// gives what parse() gives for all the pieces at once. Records go to `each` as they end; when
// the result is not ok, what `each` saw counts for nothing.
class Stream {
public:
    explicit Stream(EachRecord each);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    void feed(QByteArrayView piece);
    Parsed finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace store::csv
