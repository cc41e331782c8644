#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QLocalServer;
class QWidget;

namespace app {

class HeldLock;

// One running program per data file. The first start on a file holds a lock for each of its
// keys (its identity and its path) in a folder only this user can write, and listens on a
// local socket beside each; a later start on the same file asks it to bring its window to
// the front and ends. The system drops a lock when its holder ends, so a crashed owner does
// not block the next start. Only a start that proves it knows the owner's secret, written in
// the lock file, is answered, and only an owner that proves it is believed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& storePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Owner,           // this process runs on the file
        HandedOver,      // another process has it and was asked to come to the front
        Unreachable,     // another process holds the file but does not answer as it should
        NoPrivateFolder, // no folder of this user's own for the lock: nothing was checked
    };
    Claim claim();
    // After the start made or replaced the file at the path: its new identity is held too.
    void holdFileNowThere();

    // For NoPrivateFolder: the folder looked at and why it cannot be used.
    QString folder() const { return m_folder; }
    QString problem() const { return m_problem; }

    // The window raised when a later start asks; until there is one, the open dialog.
    void setWindow(QWidget* window);

    // The socket a running program on the data file answers on, in this user's folder.
    static QString serverNameFor(const QString& storePath);

signals:
    void raised();

private:
    enum class Reply { Answered, NoAnswer, Impostor };
    struct Held;
    bool take(const QString& key, Reply* reply);
    void releaseAll();
    void listen(Held& held);
    Reply askOwner(const QString& key) const;
    void answer(QLocalServer* server);
    void bringToFront();

    QString m_storePath;
    QString m_folder;
    QString m_problem;
    QByteArray m_secret;
    std::vector<std::unique_ptr<Held>> m_held;
    QPointer<QWidget> m_window;
};

} // namespace app
