#pragma once

#include <QString>

#include <utility>

namespace store {

// The outcome of a store operation. A failure carries its cause, which the windows explain,
// and SQLite's own code and text, for the log and for tests; the store itself never shows
// anything.
class [[nodiscard]] Status {
public:
    enum class Cause {
        None,
        // Reported by SQLite.
        Busy,       // another program holds the file
        ReadOnly,   // the file or its folder cannot be written
        Full,       // the disk is full
        Damaged,    // the file is corrupt or no database at all
        CantOpen,   // the file cannot be opened
        IoError,    // reading or writing failed
        Constraint, // a value the schema refuses
        TooBig,     // a value beyond SQLite's limits
        Other,
        // Detected by the store itself.
        FileMoved,      // the data file was deleted or replaced under the open connection
        NotOurFile,     // the file does not hold our two tables as they must be
        StalePick,      // the row an action was meant for no longer exists
        OutOfRange,     // a sum would leave the 32-bit range of a quantity
        NoQuantity,     // the holding has no quantity (a Null from old data)
        FileMissing,    // no file at the path
        NotAFile,       // something other than a file (a folder) stands at the path
        Refused,        // a change that the checks before it should have refused
        Cancelled,      // the user stopped a long operation before it changed anything
        NotSupported,   // this build lacks what the operation needs
        Conflict,       // undo or redo met a row changed outside the history
        OtherProgram,   // undo or redo would take back a step of another program still open
        HistoryOff,     // the store's undo history cannot be used
        HistoryDamaged, // a step of the history cannot be read
        // The stored quantity is not a whole number in range (a fraction or a text in a store
        // made elsewhere); the text is the value as stored. Of the picked row, and of the
        // target's holding.
        OddQuantity,
        OddTargetQuantity,
    };

    Status() = default;
    // A condition the store detected itself; the text says what it saw.
    static Status failure(Cause cause, QString text) {
        Status s;
        s.m_cause = cause == Cause::None ? Cause::Other : cause;
        s.m_engineText = std::move(text);
        return s;
    }
    // A failure SQLite reported, by its (extended) result code.
    static Status engine(int code, QString text);

    bool ok() const { return m_cause == Cause::None; }
    explicit operator bool() const { return ok(); }
    Cause cause() const { return m_cause; }
    // Whether SQLite reported the failure, rather than the store's own checks.
    bool fromEngine() const { return m_engineCode != 0; }
    // SQLite's extended result code, 0 for the store's own conditions.
    int engineCode() const { return m_engineCode; }
    const QString& engineText() const { return m_engineText; }

private:
    Cause m_cause = Cause::None;
    int m_engineCode = 0;
    QString m_engineText;
};

// A value or the reason there is none.
template <class T> struct [[nodiscard]] Result {
    T value{};
    Status status;

    bool ok() const { return status.ok(); }
    static Result failed(Status s) { return Result{T{}, std::move(s)}; }
};

} // namespace store
