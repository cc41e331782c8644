#include "app/single_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace app {

namespace {

constexpr QByteArrayView kRequest = "raise\n";
constexpr QByteArrayView kReply = "ok\n";
// How long a later start waits for an owner that is still starting up.
constexpr int kWaitForOwnerMs = 10000;

QString canonical(const QString& path) {
    const QFileInfo info(path);
    if (const QString c = info.canonicalFilePath(); !c.isEmpty())
        return c;
    // Not created yet: the folder may exist, the file not.
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? info.absoluteFilePath() : QDir(dir).filePath(info.fileName());
}

QString lockFolder() {
    // Per user where the platform has such a place.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

SingleInstance::SingleInstance(const QString& storePath, QObject* parent)
    : QObject(parent), m_key(keyFor(storePath)) {
    m_lock = std::make_unique<QLockFile>(QDir(lockFolder()).filePath(m_key + ".lock"));
    // Held as long as the owner runs; only a dead owner's lock is stale.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::keyFor(const QString& storePath) {
    const QByteArray hash =
        QCryptographicHash::hash(canonical(storePath).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("Vesk_Item-") + QString::fromLatin1(hash.toHex().left(32));
}

SingleInstance::Claim SingleInstance::claim() {
    const QDeadlineTimer deadline(kWaitForOwnerMs);
    for (;;) {
        if (m_lock->tryLock(0))
            break;
        // No lock can be taken at all (no writable folder): run without the guard.
        if (m_lock->error() != QLockFile::LockFailedError)
            return Claim::Owner;
        if (askOwner())
            return Claim::HandedOver;
        if (deadline.hasExpired())
            return Claim::Unreachable;
        QThread::msleep(100);
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a crashed owner; the lock says it is ours now.
    QLocalServer::removeServer(m_key);
    m_server->listen(m_key);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    return Claim::Owner;
}

void SingleInstance::setWindow(QWidget* window) {
    m_window = window;
}

bool SingleInstance::askOwner() {
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kRequest.data(), kRequest.size());
    if (!socket.waitForBytesWritten(1000))
        return false;
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(3000))
        reply += socket.readAll();
    return reply == kReply.toByteArray();
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kRequest.toByteArray()) {
                bringToFront();
                socket->write(kReply.data(), kReply.size());
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::bringToFront() {
    QWidget* w = m_window;
    if (QWidget* modal = QApplication::activeModalWidget())
        w = modal;
    if (w) {
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        w->raise();
        w->activateWindow();
    }
    emit raised();
}

} // namespace app
