#pragma once

#include <QString>

namespace app {

// The folder for the one-window rule's lock files and sockets: one that only this user can
// write, so that no other user can hold a data file's lock or answer in its place.
struct PrivateFolder {
    QString path;    // empty when there is none
    QString place;   // the folder looked at, for a message
    QString problem; // why it cannot be used, in Korean
};

// On Unix a folder of ours in $XDG_RUNTIME_DIR, or, with the variable unset, in the 0700
// runtime folder Qt makes and checks in the temporary folder; on Windows one in the user's
// local application data. Never a folder others can write.
PrivateFolder privateFolder();

// Why `dir` cannot hold them for the user `owner`: missing, not a folder, someone else's,
// or writable by others. Empty when it can.
QString folderProblem(const QString& dir, uint owner);

// The effective user id (Unix), or 0 where files carry no such owner.
uint currentUserId();

} // namespace app
