#pragma once

#include <QString>
#include <QStringList>

namespace app {

// What names one data file for the one-window rule, however its path is spelled.

// The file's identity where the system gives one: device and inode on POSIX (a hard link is
// the same file), volume serial and file index on Windows. Empty for a missing file.
QString fileIdentity(const QString& path);

// The canonical path, case-folded where the file systems of the platform ignore case by
// default (Windows, macOS); of the folder when the file does not exist yet.
Qt::CaseSensitivity platformPathCase();
QString canonicalPath(const QString& path, Qt::CaseSensitivity cs = platformPathCase());

// Names for the lock and the socket: the identity's when there is one, and the path's. A
// running program holds both, so that a later start finds it by either, also after the file
// at the path was made or replaced.
QString identityKey(const QString& path);
QString pathKey(const QString& path, Qt::CaseSensitivity cs = platformPathCase());
QStringList instanceKeys(const QString& path);

} // namespace app
