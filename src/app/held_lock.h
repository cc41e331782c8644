#pragma once

#include <QFile>
#include <QString>

namespace app {

// An exclusive lock on a file kept open for as long as it is held. The system drops it when
// its holder ends, however it ends, so nothing rests on a process id still naming the same
// process later. The file's bytes stay readable by others while it is held.
class HeldLock {
public:
    explicit HeldLock(const QString& path) : m_file(path) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    enum class Outcome { Taken, HeldElsewhere, Failed };
    // Creates the file when it is missing (on Unix readable by this user only).
    Outcome take();
    bool isHeld() const { return m_file.isOpen(); }
    // While held: what the file says from now on.
    bool write(const QByteArray& bytes);
    void release() { m_file.close(); }
    QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
};

} // namespace app
