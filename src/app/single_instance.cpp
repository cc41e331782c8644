/*
 * Lets one process own a data file and has a later start hand over to it. claim takes a lock for
 * each key of the file; once it holds them all, it writes its secret into the lock files and
 * listens on a local socket per key. A start that finds a key locked reads the secret from that
 * lock file, connects and asks the owner to show its window. Each end proves with an HMAC over the
 * other's nonce that it knows the secret. The owner answers from signals, so it needs a running
 * event loop.
 */
#include "app/single_instance.h"

#include "app/held_lock.h"
#include "app/instance_key.h"
#include "app/private_folder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace app {

namespace {

constexpr QByteArrayView kGreeting = "vesk-item-1";
constexpr QByteArrayView kRequest = "raise";
constexpr QByteArrayView kReply = "ok";
// How long a later start waits for an owner that is still starting up.
constexpr int kWaitForOwnerMs = 10000;
// The longest line sent here is the request: 5 + 1 + 32 + 1 + 64 characters and the newline, 104
// bytes.
constexpr qint64 kLongestLine = 256;

QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toHex();
}

// What only a holder of the secret can give for a nonce.
QByteArray proof(const QByteArray& secret, QByteArrayView what, const QByteArray& nonce) {
    return QMessageAuthenticationCode::hash(what.toByteArray() + ' ' + nonce, secret,
                                            QCryptographicHash::Sha256)
        .toHex();
}

QString lockPath(const QString& folder, const QString& key) {
    return QDir(folder).filePath(key + QStringLiteral(".lock"));
}

QString serverName(const QString& folder, const QString& key) {
#ifdef Q_OS_WIN
    // Pipes have one namespace for all users: the user's folder makes the name this user's.
    const QByteArray hash =
        QCryptographicHash::hash((folder + '/' + key).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("Vesk_Item-") + QString::fromLatin1(hash.toHex().left(32));
#else
    return QDir(folder).filePath(key + QStringLiteral(".socket"));
#endif
}

// A killed owner leaves its socket file; its lock went with it.
void removeStaleSockets(const QString& folder) {
    const QStringList sockets =
        QDir(folder).entryList({QStringLiteral("*.socket")}, QDir::System | QDir::Files);
    for (const QString& name : sockets) {
        const QString key = name.chopped(int(sizeof(".socket")) - 1);
        HeldLock lock(lockPath(folder, key));
        // take() would create a missing lock file, so its absence is checked first. A lock taken
        // here is held to the end of the loop body, which keeps a new owner from claiming the key
        // while its socket is removed.
        if (!QFileInfo::exists(lock.path()) || lock.take() == HeldLock::Outcome::Taken)
            QLocalServer::removeServer(QDir(folder).filePath(name));
    }
}

QByteArray readLine(QLocalSocket& socket, int ms) {
    // The wait starts anew with each piece that arrives, so ms bounds the silence, not the whole
    // line. On a hang-up or timeout the part received so far is returned, and a peer that sent
    // nothing gives an empty result.
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kLongestLine || !socket.waitForReadyRead(ms))
            return socket.bytesAvailable() > 0 ? socket.readAll() : QByteArray();
    }
    return socket.readLine(kLongestLine).trimmed();
}

} // namespace

struct SingleInstance::Held {
    Held(const QString& k, const QString& lockFile) : key(k), lock(lockFile) {}
    QString key;
    HeldLock lock;
    // Null until listen runs. The SingleInstance is its QObject parent, so dropping a Held frees
    // the lock but not the server.
    QLocalServer* server = nullptr;
};

SingleInstance::SingleInstance(const QString& storePath, QObject* parent)
    : QObject(parent), m_storePath(storePath), m_secret(randomHex(32)) {}

SingleInstance::~SingleInstance() {
    releaseAll();
}

QString SingleInstance::serverNameFor(const QString& storePath) {
    const PrivateFolder folder = privateFolder();
    return folder.path.isEmpty() ? QString()
                                 : serverName(folder.path, instanceKeys(storePath).first());
}

SingleInstance::Claim SingleInstance::claim() {
    const PrivateFolder folder = privateFolder();
    m_folder = folder.place;
    if (folder.path.isEmpty()) {
        m_problem = folder.problem;
        return Claim::NoPrivateFolder;
    }
    removeStaleSockets(m_folder);
    const QStringList keys = instanceKeys(m_storePath);
    const QDeadlineTimer deadline(kWaitForOwnerMs);
    for (;;) {
        bool all = true;
        Reply reply = Reply::NoAnswer;
        for (const QString& key : keys) {
            auto held = std::make_unique<Held>(key, lockPath(m_folder, key));
            const HeldLock::Outcome outcome = held->lock.take();
            if (outcome == HeldLock::Outcome::Failed) {
                releaseAll();
                m_problem = QStringLiteral("이 폴더에 잠금 파일을 만들 수 없습니다.");
                return Claim::NoPrivateFolder;
            }
            if (outcome == HeldLock::Outcome::HeldElsewhere) {
                all = false;
                reply = askOwner(key);
                break;
            }
            m_held.push_back(std::move(held));
        }
        if (all)
            break;
        // Two starts by two spellings must never each keep a key the other waits for.
        releaseAll();
        if (reply == Reply::Answered)
            return Claim::HandedOver;
        // The deadline is looked at only between rounds. One askOwner can wait 1000 + 3000 + 1000
        // + 3000 ms, so a round begun at 9.9 s may end near 18 s. NoAnswer is tried again, as the
        // owner may still be starting or just ending; a wrong answer ends the claim at once.
        if (reply == Reply::Impostor || deadline.hasExpired())
            return Claim::Unreachable;
        QThread::msleep(100);
    }
    // Left until every key is locked, so that no start is answered by one that may yet back off.
    for (const auto& held : m_held)
        listen(*held);
    return Claim::Owner;
}

void SingleInstance::holdFileNowThere() {
    if (m_held.empty())
        return;
    // The keys are worked out again, since the file may have been made or replaced after claim.
    // Locks already held are kept, and a key that cannot be taken is passed over.
    for (const QString& key : instanceKeys(m_storePath)) {
        if (std::any_of(m_held.begin(), m_held.end(), [&](const auto& h) { return h->key == key; }))
            continue;
        auto held = std::make_unique<Held>(key, lockPath(m_folder, key));
        if (held->lock.take() != HeldLock::Outcome::Taken)
            continue;
        listen(*held);
        m_held.push_back(std::move(held));
    }
}

void SingleInstance::releaseAll() {
    // The servers close before the locks go: while a lock is held, no other owner can have put its
    // own socket under that name.
    for (const auto& held : m_held)
        if (held->server)
            held->server->close();
    m_held.clear();
}

void SingleInstance::listen(Held& held) {
    // The secret must be in the file before the server listens, as askOwner reads it first and
    // connects after.
    held.lock.write(m_secret + '\n');
    held.server = new QLocalServer(this);
    held.server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_folder, held.key);
    // Left by an owner that was killed: the lock says the name is ours now.
    QLocalServer::removeServer(name);
    held.server->listen(name);
    QLocalServer* server = held.server;
    connect(server, &QLocalServer::newConnection, this, [this, server] { answer(server); });
}

void SingleInstance::setWindow(QWidget* window) {
    m_window = window;
}

SingleInstance::Reply SingleInstance::askOwner(const QString& key) const {
    // Written by the owner before it listens; missing or cut short while it starts.
    QFile lockFile(lockPath(m_folder, key));
    if (!lockFile.open(QIODevice::ReadOnly))
        return Reply::NoAnswer;
    const QByteArray secret = lockFile.readLine(kLongestLine).trimmed();
    if (secret.isEmpty())
        return Reply::NoAnswer;
    QLocalSocket socket;
    socket.connectToServer(serverName(m_folder, key));
    if (!socket.waitForConnected(1000))
        return Reply::NoAnswer;
    const QList<QByteArray> greeting = readLine(socket, 3000).split(' ');
    // Splitting an empty line gives one empty part, so this is a peer that said nothing, not one
    // that said something wrong.
    if (greeting.size() == 1 && greeting[0].isEmpty())
        return Reply::NoAnswer;
    if (greeting.size() != 2 || greeting[0] != kGreeting)
        return Reply::Impostor;
    // Fresh for each connection, so a reply to an earlier request does not match. The word hashed
    // with it keeps a proof for a request from passing as one for a reply.
    const QByteArray nonce = randomHex(16);
    socket.write(kRequest.toByteArray() + ' ' + nonce + ' ' + proof(secret, kRequest, greeting[1]) +
                 '\n');
    if (!socket.waitForBytesWritten(1000))
        return Reply::NoAnswer;
    // An owner that read another secret says nothing and hangs up.
    const QByteArray reply = readLine(socket, 3000);
    if (reply.isEmpty())
        return Reply::NoAnswer;
    return reply == kReply.toByteArray() + ' ' + proof(secret, kReply, nonce) ? Reply::Answered
                                                                              : Reply::Impostor;
}

void SingleInstance::answer(QLocalServer* server) {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const QByteArray nonce = randomHex(16);
        socket->write(kGreeting.toByteArray() + ' ' + nonce + '\n');
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, nonce] {
            // Part of a line waits for the rest, but more than 256 bytes without a newline go on
            // to the check instead of piling up.
            if (!socket->canReadLine() && socket->bytesAvailable() <= kLongestLine)
                return;
            const QList<QByteArray> request = socket->readLine(kLongestLine).trimmed().split(' ');
            if (request.size() == 3 && request[0] == kRequest &&
                request[2] == proof(m_secret, kRequest, nonce)) {
                bringToFront();
                socket->write(kReply.toByteArray() + ' ' + proof(m_secret, kReply, request[1]) +
                              '\n');
                socket->flush();
            }
            // One request per connection. The close lets the reply still in the buffer go out
            // first; a request that fails the check gets none, which askOwner reports as NoAnswer.
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::bringToFront() {
    QWidget* w = m_window;
    // A modal dialog blocks input to the window behind it, so the dialog is brought up instead.
    if (QWidget* modal = QApplication::activeModalWidget())
        w = modal;
    if (w) {
        // Only the minimized flag is cleared, so a maximized window comes back maximized.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        w->raise();
        w->activateWindow();
    }
    emit raised();
}

} // namespace app
