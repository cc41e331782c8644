/*
 * Leads the user through converting an old Access data file before the store is opened, and sums
 * up the result as one LegacyOutcome. offerLegacyImport tests the file, asks, converts under a
 * progress dialog and reports; the helpers word paths, failures and the import summary. Apart from
 * a file that is not Access and a plain no to the question, each way out has already shown its
 * message, so the caller can end without another.
 */
#include "app/legacy_prompt.h"

#include "store/legacy_import.h"
#include "toolkit/message_box.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace app {

namespace {

using toolkit::MessageBox;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString cause(const store::Status& s) {
    // Our own refusals already say in Korean what is wrong.
    if (!s.fromEngine())
        return s.engineText();
    QString text;
    // A cancelled conversion does not get this far: offerLegacyImport handles that cause before it
    // asks for this text.
    switch (s.cause()) {
    case store::Status::Cause::Full:
        text = QStringLiteral("디스크 공간이 부족합니다.");
        break;
    case store::Status::Cause::ReadOnly:
    case store::Status::Cause::CantOpen:
        text = QStringLiteral("데이터 파일이 있는 폴더에 새 파일을 쓸 수 없습니다(읽기 전용이거나 "
                              "권한이 없습니다).");
        break;
    default:
        text = QStringLiteral("파일을 읽거나 쓰는 중에 오류가 났습니다.");
        break;
    }
    // The engine's own words follow on a separate line for diagnosis, and are left out when empty
    // so that no bare "()" appears.
    if (!s.engineText().isEmpty())
        text += QStringLiteral("\n(") + s.engineText() + QStringLiteral(")");
    return text;
}

QString summaryText(const store::legacy::ImportSummary& s) {
    QString text = QStringLiteral("Access 파일을 이 프로그램의 형식으로 변환했습니다.\n\n"
                                  "캐릭터 %1개와 아이템 %2개를 옮겼습니다.")
                       .arg(s.characters)
                       .arg(s.holdings);
    // The text promises that exact halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, so it
    // must be kept in step with how the import rounds.
    if (s.roundedQuantities > 0)
        text += QStringLiteral("\n소수가 있던 수량 %1개는 가장 가까운 정수로 반올림했습니다"
                               "(딱 절반이면 짝수 쪽으로).")
                    .arg(s.roundedQuantities);
    text += QStringLiteral("\n\n원래 Access 파일은 지우지 않고 다음 이름으로 보관했습니다.\n%1")
                .arg(shown(s.originalPath));
    return text;
}

} // namespace

LegacyOutcome offerLegacyImport(const QString& path, QWidget* parent) {
    namespace legacy = store::legacy;
    if (!legacy::isAccessFile(path))
        return LegacyOutcome::NotLegacy;

    const QString intro =
        QStringLiteral("데이터 파일 %1 은(는) 예전 Access 형식입니다.").arg(shown(path));
    // Checked before the question, so the user is not offered a conversion this build cannot do.
    if (!legacy::canConvert()) {
        MessageBox::information(
            parent, intro + QStringLiteral("\n\n이 빌드는 Access 파일을 변환할 수 없습니다. "
                                           "Access 변환 기능(libmdb)이 든 빌드로 실행해 한 번 "
                                           "변환하세요.\n\n파일은 바뀌지 않았습니다. 프로그램을 "
                                           "끝냅니다."));
        return LegacyOutcome::Failed;
    }
    if (!MessageBox::question(
            parent, intro + QStringLiteral("\n\n이 프로그램의 형식으로 변환할까요?\n원래 Access "
                                           "파일은 지우지 않고, 이름을 바꿔 같은 폴더에 남겨 "
                                           "둡니다.\n\n'아니요'를 고르면 파일을 그대로 두고 "
                                           "프로그램을 끝냅니다.")))
        return LegacyOutcome::Declined;

    // A range of 0 to 0 shows a busy indicator until the first progress call brings a total.
    QProgressDialog dialog(QStringLiteral("Access 파일을 변환하고 있습니다..."),
                           QStringLiteral("취소"), 0, 0, parent);
    dialog.setWindowTitle(MessageBox::title());
    dialog.setWindowModality(Qt::ApplicationModal);
    // Small files are done before the dialog would be worth showing.
    dialog.setMinimumDuration(700);
    // The maximum is set first so that done lies within the range. As the dialog is modal,
    // setValue() also processes events, which lets a click on 취소 arrive during the conversion;
    // wasCanceled() is therefore read after it, and false carries the cancel to the converter.
    const auto result = legacy::convertInPlace(path, [&dialog](int done, int total) {
        dialog.setMaximum(total);
        dialog.setValue(done);
        return !dialog.wasCanceled();
    });
    // Closing counts as a cancel to QProgressDialog, which no longer matters: the result is
    // already fixed.
    dialog.close();

    if (result.ok()) {
        MessageBox::information(parent, summaryText(result.value));
        return LegacyOutcome::Converted;
    }
    // A cancel arrives as a failed status too, but it is the user's choice, so it is sorted out
    // before the error text and counts as Declined.
    if (result.status.cause() == store::Status::Cause::Cancelled) {
        MessageBox::information(parent, QStringLiteral("변환을 취소했습니다. Access 파일은 그대로 "
                                                       "있습니다. 프로그램을 끝냅니다."));
        return LegacyOutcome::Declined;
    }
    QString text = QStringLiteral("Access 파일을 변환하지 못했습니다.\n\n") + cause(result.status);
    // Say the file is untouched only where it still lies.
    text += legacy::isAccessFile(path)
                ? QStringLiteral("\n\nAccess 파일은 그대로 있습니다. 프로그램을 끝냅니다.")
                : QStringLiteral("\n\n프로그램을 끝냅니다.");
    MessageBox::information(parent, text);
    return LegacyOutcome::Failed;
}

} // namespace app
