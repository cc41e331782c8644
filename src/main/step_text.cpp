/*
 * Turns a step label into Korean text for the user, in a long and a short form. Both forms switch
 * on the label's kind and join its character, item and target with fixed words. The long form also
 * adds the amount, through one of two file-local helpers: a bare number after an item, or a
 * grouped count of things. The short form falls back on the long one for kinds it has no wording
 * for.
 */
#include "main/step_text.h"

namespace steptext {

using store::StepKind;

QString grouped(qint64 n) {
    QString digits = QString::number(n < 0 ? -n : n);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 takes one
    // at 4, then at 1. Three digits or fewer take none.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    // The sign is put on last; counted as a digit, it would turn -123 into "-,123".
    return n < 0 ? QStringLiteral("-") + digits : digits;
}

namespace {

// Brings its own leading space, so a label without an amount leaves no gap. The number is not
// grouped: 1234 stays "1234".
QString amount(const store::StepLabel& l) {
    return l.amount ? QStringLiteral(" ") + QString::number(*l.amount) : QString();
}

// A missing amount reads as "0개".
QString count(const store::StepLabel& l) {
    return grouped(l.amount.value_or(0)) + QStringLiteral("개");
}

} // namespace

QString full(const store::StepLabel& l) {
    switch (l.kind) {
    case StepKind::Entry:
        return l.character + QStringLiteral(" ") + l.item + amount(l) + QStringLiteral(" 입력");
    case StepKind::Modification:
        return l.character + QStringLiteral(" ") + l.item + amount(l) + QStringLiteral(" 수정");
    case StepKind::Deletion:
        return l.character + QStringLiteral(" ") + l.item + amount(l) + QStringLiteral(" 삭제");
    case StepKind::Transfer:
        return l.character + QStringLiteral(" → ") + l.target + QStringLiteral(": ") + l.item +
               amount(l) + QStringLiteral(" 이동");
    case StepKind::AddCharacter:
        return QStringLiteral("캐릭터 ") + l.character + QStringLiteral(" 추가");
    case StepKind::ModifyCharacter:
        // The amount is the holdings that moved with a rename.
        return QStringLiteral("캐릭터 ") + l.character + QStringLiteral(" 수정") +
               (l.amount.value_or(0) > 0 ? QStringLiteral(" (아이템 ") + count(l) +
                                               QStringLiteral(" 함께)")
                                         : QString());
    case StepKind::DeleteCharacter:
        // A missing or zero amount drops the whole parenthesis; 1234 gives " (아이템 1,234개 함께)".
        return QStringLiteral("캐릭터 ") + l.character + QStringLiteral(" 삭제") +
               (l.amount.value_or(0) > 0
                    ? QStringLiteral(" (아이템 ") + count(l) + QStringLiteral(" 함께)")
                    : QString());
    case StepKind::ClearCharacters:
        return QStringLiteral("계정초기화: ") + count(l);
    case StepKind::ClearItems:
        return QStringLiteral("아이템초기화: ") + count(l);
    case StepKind::Import:
        return QStringLiteral("가져오기: ") + count(l);
    case StepKind::Rename:
        return l.character + QStringLiteral(" → ") + l.target + QStringLiteral(": 이름 바꾸기");
    case StepKind::Restore:
        return QStringLiteral("백업에서 복원");
    // Leaves the switch for the general wording below it.
    case StepKind::Other:
        break;
    }
    return QStringLiteral("변경");
}

QString brief(const store::StepLabel& l) {
    switch (l.kind) {
    case StepKind::Entry:
        return l.item + QStringLiteral(" 입력");
    case StepKind::Modification:
        return l.item + QStringLiteral(" 수정");
    case StepKind::Deletion:
        return l.item + QStringLiteral(" 삭제");
    case StepKind::Transfer:
        return l.item + QStringLiteral(" 이동");
    case StepKind::AddCharacter:
        return l.character + QStringLiteral(" 추가");
    case StepKind::ModifyCharacter:
        return l.character + QStringLiteral(" 수정");
    case StepKind::DeleteCharacter:
        return l.character + QStringLiteral(" 삭제");
    case StepKind::ClearCharacters:
        return QStringLiteral("계정초기화");
    case StepKind::ClearItems:
        return QStringLiteral("아이템초기화");
    // Import, Rename, Restore and Other land here, so an import keeps its count even in the short
    // form.
    default:
        return full(l);
    }
}

} // namespace steptext
