#pragma once

#include <QString>

#include <utility>

namespace store {

// The outcome of a store operation. Failures carry the engine's result code and text so that
// the windows can explain them; the store itself never shows anything.
class Status {
public:
    // Beyond SQLite's own result codes: conditions the store detects itself.
    enum Extra : int {
        FileMoved = 10001,   // the data file was deleted or replaced under the open connection
        StalePick = 10002,   // the row an action was meant for no longer exists
        OutOfRange = 10003,  // a sum would leave the 32-bit range of a quantity
        NoQuantity = 10004,  // the holding has no quantity (a Null from old data)
        NotDatabase = 10005, // the file does not hold our two tables as they must be
        FileMissing = 10006,
        Refused = 10007,      // a change that the checks before it should have refused
        Cancelled = 10008,    // the user stopped a long operation before it changed anything
        NotSupported = 10009, // this build lacks what the operation needs
        NotAFile = 10010,     // something other than a file (a folder) stands at the path
        Conflict = 10011,     // undo or redo met a row changed outside the history
        HistoryOff = 10012,   // the store's undo history cannot be used
        HistoryDamaged = 10013, // a step of the history cannot be read
    };

    Status() = default;
    static Status failure(int code, QString engineText) {
        Status s;
        s.m_code = code == 0 ? 1 : code;
        s.m_engineText = std::move(engineText);
        return s;
    }

    bool ok() const { return m_code == 0; }
    explicit operator bool() const { return ok(); }
    int code() const { return m_code; }
    // The primary result code, without SQLite's extended bits.
    int primaryCode() const { return m_code > 10000 ? m_code : (m_code & 0xff); }
    const QString& engineText() const { return m_engineText; }

private:
    int m_code = 0;
    QString m_engineText;
};

// A value or the reason there is none.
template <class T> struct Result {
    T value{};
    Status status;

    bool ok() const { return status.ok(); }
    static Result failed(Status s) { return Result{T{}, std::move(s)}; }
};

} // namespace store
