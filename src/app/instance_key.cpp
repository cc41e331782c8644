/*
 * Gives one data file the same names however its path is spelled. One key hashes what the system
 * says of the file itself, the other its resolved path. The path key exists even while the file
 * does not, so instanceKeys never returns an empty list.
 */
#include "app/instance_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace app {

namespace {

QString hashed(const char* kind, const QString& text) {
    // The kind is hashed too, so that an identity and a path with the same text give different
    // keys. Half of the digest's 64 hex digits are kept.
    const QByteArray hash = QCryptographicHash::hash(QByteArray(kind) + '\n' + text.toUtf8(),
                                                     QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(32));
}

} // namespace

QString fileIdentity(const QString& path) {
#ifdef Q_OS_WIN
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // No access asked: this does not get in the way of SQLite's own handles.
    HANDLE h =
        CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return {};
    // High half 1 and low half 2 give 4294967298. The cast comes first because a 32-bit value
    // cannot be shifted by 32.
    const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return QStringLiteral("%1:%2").arg(info.dwVolumeSerialNumber).arg(index);
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
#endif
}

Qt::CaseSensitivity platformPathCase() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString canonicalPath(const QString& path, Qt::CaseSensitivity cs) {
    const QFileInfo info(path);
    QString c = info.canonicalFilePath();
    // Empty for a missing file. Only its folder is resolved then: new.db in a link to /data gives
    // /data/new.db.
    if (c.isEmpty()) {
        const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
        c = dir.isEmpty() ? info.absoluteFilePath() : QDir(dir).filePath(info.fileName());
    }
    return cs == Qt::CaseInsensitive ? c.toCaseFolded() : c;
}

QString identityKey(const QString& path) {
    const QString id = fileIdentity(path);
    return id.isEmpty() ? QString() : hashed("file", id);
}

QString pathKey(const QString& path, Qt::CaseSensitivity cs) {
    return hashed("path", canonicalPath(path, cs));
}

QStringList instanceKeys(const QString& path) {
    QStringList keys;
    // The identity goes first, as SingleInstance::serverNameFor uses the first key.
    if (const QString id = identityKey(path); !id.isEmpty())
        keys << id;
    keys << pathKey(path);
    return keys;
}

} // namespace app
