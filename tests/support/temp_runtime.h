#pragma once

#include <QFile>
#include <QTemporaryDir>

// A runtime folder of the test's own, made as the system makes one (mode 0700), named by
// XDG_RUNTIME_DIR for as long as it lives: the one-window rule keeps its locks and sockets
// there, so that no test leaves them in the user's. Processes the test starts inherit it.
class TempRuntime {
public:
    TempRuntime()
        : m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
          m_previous(qgetenv("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~TempRuntime() {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    TempRuntime(const TempRuntime&) = delete;
    TempRuntime& operator=(const TempRuntime&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_had;
    QByteArray m_previous;
};
