/*
 * Builds the Korean message for a failed store operation: failureCause picks one sentence by the
 * status's primary code, from the store's own codes and SQLite's alike, and failureText sets it
 * between what failed and a closing line.
 */
#include "toolkit/failure_text.h"

#include <sqlite3.h>

namespace toolkit {

QString failureCause(const store::Status& s) {
    using store::Status;
    switch (s.primaryCode()) {
    case Status::FileMoved:
        return QStringLiteral("데이터 파일이 삭제되었거나 다른 파일로 바뀌었습니다. "
                              "프로그램을 닫고 데이터 파일을 확인한 뒤 다시 시작하세요.");
    case Status::FileMissing:
        return QStringLiteral("데이터 파일이 없습니다.");
    case Status::NotAFile:
        return QStringLiteral("데이터 파일 자리에 파일이 아닌 폴더가 있습니다.");
    case Status::NotDatabase:
        return QStringLiteral("이 프로그램의 데이터 파일이 아닙니다: %1").arg(s.engineText());
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("다른 프로그램이 데이터 파일을 사용하고 있습니다. 잠시 후 다시 "
                              "시도하세요.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("데이터 파일에 쓸 수 없습니다(읽기 전용이거나 권한이 없습니다).");
    case SQLITE_FULL:
        return QStringLiteral("디스크 공간이 부족합니다.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("데이터 파일이 손상되었거나 데이터베이스 파일이 아닙니다.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("데이터 파일을 열 수 없습니다.");
    case SQLITE_IOERR:
        return QStringLiteral("데이터 파일을 읽거나 쓰는 중에 오류가 났습니다.");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("저장할 수 없는 값입니다.");
    case SQLITE_TOOBIG:
        return QStringLiteral("입력한 내용이 너무 깁니다.");
    // Codes not listed above end here, so the cause is never empty.
    default:
        return QStringLiteral("데이터 파일 작업 중 오류가 났습니다.");
    }
}

QString failureText(const QString& what, const store::Status& s) {
    QString text = what + QStringLiteral("\n\n") + failureCause(s);
    // SQLite's primary codes lie far below 10000 (SQLITE_BUSY is 5), so their engine text follows
    // in parentheses unless it is empty; a code above 10000 leaves it out.
    const bool ownCode = s.primaryCode() > 10000;
    if (!ownCode && !s.engineText().isEmpty())
        text += QStringLiteral("\n(") + s.engineText() + QStringLiteral(")");
    // Added for every status, so call this only where the failed work left the stored data
    // unchanged.
    text += QStringLiteral("\n\n저장된 데이터는 바뀌지 않았습니다.");
    return text;
}

} // namespace toolkit
