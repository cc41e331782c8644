#pragma once

#include "app/single_instance.h"
#include "store/schema.h"
#include "support/temp_runtime.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Settings, data and runtime folders of the test's own, shared by the program's processes it
// starts (`program`) and by this process, which takes part as an owner too.
class ProgramEnvironment {
public:
    explicit ProgramEnvironment(const QString& program) : m_program(program) {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        m_env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
    }
    QString folder() const { return m_dir.path(); }
    QProcessEnvironment& environment() { return m_env; }

    // A fresh, empty store in a folder with a Korean name.
    QString newStore(const QString& name) const {
        const QString dir = m_dir.filePath(QStringLiteral("사용자 김철수/") + name);
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath("Vesk_ACCESS.mdb");
        store::Database db;
        if (!store::createStore(db, path))
            qFatal("cannot create %s", qPrintable(path));
        return path;
    }

    void start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(m_env);
        p.start(m_program, args);
        if (!p.waitForStarted())
            qFatal("the program did not start");
    }

private:
    QString m_program;
    TempRuntime m_runtime;
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

// Whether a program holds the store and answers for it.
inline bool listening(const QString& store) {
    QLocalSocket s;
    s.connectToServer(app::SingleInstance::serverNameFor(store));
    return s.waitForConnected(200);
}

// Waits up to 15 s for the program to answer for the store; false when it ended first.
inline bool waitUntilListening(const QString& store, QProcess& p) {
    for (int i = 0; i < 150; ++i) {
        if (p.state() != QProcess::Running)
            return false;
        if (listening(store))
            return true;
        QTest::qWait(100);
    }
    return false;
}

inline void stop(QProcess& p) {
    p.kill();
    p.waitForFinished();
}
