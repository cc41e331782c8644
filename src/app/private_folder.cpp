#include "app/private_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace app {

namespace {

#ifndef Q_OS_WIN
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
#endif

#ifdef Q_OS_WIN
constexpr char kWhereTheBaseIsSet[] = "%LOCALAPPDATA%";
#else
constexpr char kWhereTheBaseIsSet[] = "$XDG_RUNTIME_DIR";
#endif

QString base() {
#ifdef Q_OS_WIN
    // The user's local application data, not the running application's own folder there:
    // every process that takes part must find the same one, whatever it is named.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    // Taken as it is: Qt would fall back to another folder, silently, when it is unsuitable.
    if (const QString set = qEnvironmentVariable("XDG_RUNTIME_DIR"); !set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

} // namespace

uint currentUserId() {
#ifdef Q_OS_UNIX
    return uint(geteuid());
#else
    return 0;
#endif
}

QString folderProblem(const QString& dir, uint owner) {
    const QFileInfo info(dir);
    if (!info.exists())
        return QStringLiteral("폴더가 없습니다.");
    if (!info.isDir())
        return QStringLiteral("폴더가 아닙니다.");
#ifdef Q_OS_WIN
    // Access there is the profile's ACL, which QFileInfo does not read.
    (void)owner;
#else
    if (info.ownerId() != owner)
        return QStringLiteral("다른 사용자의 폴더입니다.");
    if (info.permissions() & (QFile::WriteGroup | QFile::WriteOther))
        return QStringLiteral("다른 사용자도 쓸 수 있는 폴더입니다.");
#endif
    return {};
}

PrivateFolder privateFolder() {
    const QString parent = base();
    if (parent.isEmpty())
        return {{},
                QString::fromLatin1(kWhereTheBaseIsSet),
                QStringLiteral("사용자 전용 실행 폴더가 없습니다.")};
    const uint me = currentUserId();
#ifdef Q_OS_WIN
    // In the program's own folder of the user's profile.
    const QString dir = QDir(parent).filePath(QStringLiteral("Vesk_Item/running"));
    QDir().mkpath(dir);
#else
    // A folder of ours in one that is the user's alone.
    if (const QString why = folderProblem(parent, me); !why.isEmpty())
        return {{}, parent, why};
    const QString dir = QDir(parent).filePath(QStringLiteral("Vesk_Item"));
    QDir().mkdir(dir, kOwnerOnly);
    // Ours, in a folder only we can write: safe to narrow. The lock files carry a secret.
    if (const QFileInfo info(dir);
        info.isDir() && info.ownerId() == me && (info.permissions() & kOthers))
        QFile::setPermissions(dir, kOwnerOnly);
#endif
    if (const QString why = folderProblem(dir, me); !why.isEmpty())
        return {{}, dir, why};
    return {dir, dir, {}};
}

} // namespace app
