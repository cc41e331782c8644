#include "app/held_lock.h"

#ifdef Q_OS_WIN
#include <QDir>

#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>

#include <cerrno>
#endif

namespace app {

namespace {

#ifdef Q_OS_WIN
// A byte far past the content is locked, as a lock there keeps others from reading only it.
HeldLock::Outcome lockOpen(QFile& file) {
    const std::wstring path = QDir::toNativeSeparators(file.fileName()).toStdWString();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return HeldLock::Outcome::Failed;
    OVERLAPPED at = {};
    at.OffsetHigh = 1;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        return error == ERROR_LOCK_VIOLATION ? HeldLock::Outcome::HeldElsewhere
                                             : HeldLock::Outcome::Failed;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd == -1) {
        CloseHandle(h);
        return HeldLock::Outcome::Failed;
    }
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return HeldLock::Outcome::Failed;
    }
    return HeldLock::Outcome::Taken;
}
#else
constexpr QFile::Permissions kOwnerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// flock belongs to the open file, not to the process: a second open in this process
// conflicts too, and the descriptor is closed on exec.
HeldLock::Outcome lockOpen(QFile& file) {
    if (!file.open(QIODevice::ReadWrite))
        return HeldLock::Outcome::Failed;
    file.setPermissions(kOwnerOnly);
    if (flock(file.handle(), LOCK_EX | LOCK_NB) == 0)
        return HeldLock::Outcome::Taken;
    const bool held = errno == EWOULDBLOCK;
    file.close();
    return held ? HeldLock::Outcome::HeldElsewhere : HeldLock::Outcome::Failed;
}
#endif

} // namespace

HeldLock::Outcome HeldLock::take() {
    if (isHeld())
        return Outcome::Taken;
    return lockOpen(m_file);
}

bool HeldLock::write(const QByteArray& bytes) {
    return isHeld() && m_file.resize(0) && m_file.seek(0) && m_file.write(bytes) == bytes.size() &&
           m_file.flush();
}

} // namespace app
