#pragma once

// Inside the store only: which program recorded a step, and whether that program still runs.

#include <QtGlobal>

#include <memory>

class QLockFile;

namespace store::detail {

// The mark a running program puts on the steps it records. While the program runs it holds a
// lock file named by its mark in the user's runtime folder, so that another program on the same
// store can tell whether the steps of a mark belong to a program that is still open.
class ProgramMark {
public:
    ProgramMark();
    ~ProgramMark();
    ProgramMark(const ProgramMark&) = delete;
    ProgramMark& operator=(const ProgramMark&) = delete;

    qint64 id() const { return m_id; }
    // Takes the lock file, once; false when it cannot be made (the steps are then marked all
    // the same, and look closed to others).
    bool hold();
    // Whether the program with `mark` holds its lock file now. A lock left by a program that
    // ended without a word (killed, crashed) is stale and counts as closed.
    static bool running(qint64 mark);

private:
    qint64 m_id;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace store::detail
