#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace app {

// One running program per data file. The first start on a file holds a lock file and listens
// on a local socket, both named after the file's canonical path; a later start on the same
// file asks it to bring its window to the front and ends. The lock file names its owner's
// process, so a crashed owner does not block the next start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& storePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Owner,       // this process runs on the file
        HandedOver,  // another process has it and was asked to come to the front
        Unreachable, // another process holds the file but does not answer
    };
    Claim claim();

    // The window raised when a later start asks; until there is one, the open dialog.
    void setWindow(QWidget* window);

    // The name of the socket and lock for a data file: a hash of its canonical path.
    static QString keyFor(const QString& storePath);

signals:
    void raised();

private:
    bool askOwner();
    void answer();
    void bringToFront();

    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
};

} // namespace app
