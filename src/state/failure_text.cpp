/*
 * Puts together the Korean texts shown when the store fails. The status supplies a cause, which
 * becomes a sentence, and sometimes the engine's own text, which is added below it; the longer
 * messages wrap these two in what was attempted and what follows.
 */
#include "state/failure_text.h"

#include <QDir>
#include <QFileInfo>

namespace state {

QString failureCause(const store::Status& s) {
    using C = store::Status::Cause;
    switch (s.cause()) {
    case C::FileMoved:
        return QStringLiteral("데이터 파일이 삭제되었거나 다른 파일로 바뀌었습니다. "
                              "프로그램을 닫고 데이터 파일을 확인한 뒤 다시 시작하세요.");
    case C::FileMissing:
        return QStringLiteral("데이터 파일이 없습니다.");
    case C::NotAFile:
        return QStringLiteral("데이터 파일 자리에 파일이 아닌 폴더가 있습니다.");
    case C::NotOurFile:
        return QStringLiteral("이 프로그램의 데이터 파일이 아닙니다: %1").arg(s.engineText());
    case C::Busy:
        return QStringLiteral("다른 프로그램이 데이터 파일을 사용하고 있습니다. 잠시 후 다시 "
                              "시도하세요.");
    case C::ReadOnly:
        return QStringLiteral("데이터 파일에 쓸 수 없습니다(읽기 전용이거나 권한이 없습니다).");
    case C::Full:
        return QStringLiteral("디스크 공간이 부족합니다.");
    case C::Damaged:
        return QStringLiteral("데이터 파일이 손상되었거나 데이터베이스 파일이 아닙니다.");
    case C::CantOpen:
        return QStringLiteral("데이터 파일을 열 수 없습니다.");
    case C::IoError:
        return QStringLiteral("데이터 파일을 읽거나 쓰는 중에 오류가 났습니다.");
    case C::Constraint:
        return QStringLiteral("저장할 수 없는 값입니다.");
    // Both causes share a sentence that quotes the stored text, so a quantity of 1.5 appears as
    // '1.5'.
    case C::OddQuantity:
    case C::OddTargetQuantity:
        return QStringLiteral("저장된 수량 '%1'은(는) 정수가 아니어서 계산할 수 없습니다.")
            .arg(s.engineText());
    case C::TooBig:
        return QStringLiteral("입력한 내용이 너무 깁니다.");
    // Causes without a sentence of their own end here, so a new one still gives a message.
    default:
        return QStringLiteral("데이터 파일 작업 중 오류가 났습니다.");
    }
}

QString engineNote(const store::Status& s) {
    // Empty when there is nothing to add, so callers can append it unconditionally.
    if (!s.fromEngine() || s.engineText().isEmpty())
        return QString();
    return QStringLiteral("\n(") + s.engineText() + QStringLiteral(")");
}

// Ends by saying that the saved data has not changed, so it suits only actions that leave the
// store as it was.
QString failureText(const QString& what, const store::Status& s) {
    return what + QStringLiteral("\n\n") + failureCause(s) + engineNote(s) +
           QStringLiteral("\n\n저장된 데이터는 바뀌지 않았습니다.");
}

QString storeFileText(const QString& what, const QString& path, const store::Status& s) {
    // A relative path is resolved against the current directory, so the user sees the full place.
    return what + QStringLiteral("\n\n파일: ") +
           QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral("\n\n") +
           failureCause(s) + engineNote(s);
}

// Starts with a blank line, ready to be appended to another text.
QString endingNote(bool untouched) {
    return untouched ? QStringLiteral("\n\n프로그램을 종료합니다. 파일은 바뀌지 않았습니다.")
                     : QStringLiteral("\n\n프로그램을 종료합니다.");
}

} // namespace state
