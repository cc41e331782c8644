#pragma once

#include "store/database.h"
#include "store/step.h"

#include <memory>
#include <optional>
#include <vector>

namespace store {

namespace detail {
class ProgramMark;
}

// The steps kept, at least, before the oldest are dropped.
inline constexpr int kHistorySteps = 200;

struct Step {
    qint64 id = 0;
    StepLabel label;
    qint64 at = 0; // when it was made, milliseconds since 1970 UTC
    bool undone = false;
};

// The undo history kept in the store file itself, beside the two tables: every change made
// through a recording Transaction is one step, marked with the program that made it. Undo and
// redo check that every row they would restore is still as the step left it, and that the
// step is not one of another program that is still open on the store; otherwise they change
// nothing.
class History {
public:
    enum class Availability {
        On,
        Newer,        // written by a newer version of the program: left alone
        Damaged,      // not in a shape this program wrote: left alone
        NoKey,        // a table without a primary key: its rows cannot be told apart
        NotSupported, // this build's SQLite has no session extension
    };

    explicit History(Database& db);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Looks at what the store holds, without writing, and turns recording on when the
    // history can be used. Until then, and when it cannot, nothing is recorded.
    Availability open();
    Availability availability() const { return m_availability; }
    bool available() const { return m_availability == Availability::On; }

    // Newest first.
    Result<std::vector<Step>> steps();
    // The next steps to undo and to redo.
    struct Next {
        std::optional<Step> undo, redo;
    };
    Result<Next> next();

    // Each in one transaction; none when there is nothing to undo or redo. Fails with
    // Status::Conflict when a row was changed outside this history since, OtherProgram when
    // the step is another program's that is still open, HistoryDamaged when the step cannot
    // be read; nothing changes then.
    Result<std::optional<Step>> undo();
    Result<std::optional<Step>> redo();
    // Undoes the step and every newer one still done, all or none. Newest first.
    Result<std::vector<Step>> undoThrough(qint64 id);
    // The IDs of the holdings the last undo or redo changed, one for each row change, when it
    // touched few of them; none otherwise.
    const std::optional<std::vector<qint64>>& itemRowsChanged() const { return m_itemRows; }
    // The step of another program that made the last undo, redo or undo-through fail with
    // OtherProgram.
    const std::optional<Step>& otherProgramsStep() const { return m_otherProgramsStep; }

private:
    Result<std::optional<Step>> shift(bool undo);

    Database& m_db;
    Availability m_availability = Availability::Damaged;
    std::optional<std::vector<qint64>> m_itemRows;
    std::optional<Step> m_otherProgramsStep;
    std::unique_ptr<detail::ProgramMark> m_mark;
};

} // namespace store
