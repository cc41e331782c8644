/*
 * Shows an import plan before anything is stored: totals, a sample of rows and the list of
 * problems. The constructor turns the whole plan into widgets and keeps no reference to it, so the
 * plan need not outlive that call. The dialog imports nothing itself; it ends accepted or
 * rejected, and the caller acts on that result. The same problem texts can be had without a dialog
 * through the static problemText().
 */
#include "main/csv_import_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Groups digits the Korean way whatever the system locale is: 12345 becomes 12,345.
QString number(qint64 n) {
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(n);
}

// What p.detail holds depends on the kind: the read error, the rejected quantity text or the
// missing character's name. The switch has no default, so a compiler can warn when a new kind
// lacks its text.
QString reason(const store::ImportProblem& p) {
    using K = store::ImportProblem::Kind;
    switch (p.kind) {
    case K::Unreadable:
        return QStringLiteral("파일을 읽을 수 없습니다 (%1)").arg(p.detail);
    case K::NotUtf8:
        return QStringLiteral("UTF-8 파일이 아닙니다. 스프레드시트에서 'CSV UTF-8' 형식으로 "
                              "저장한 파일을 쓰세요");
    case K::Malformed:
        return QStringLiteral("따옴표가 맞지 않습니다");
    case K::UnknownHeader:
        // The expected columns are taken from csvHeader(), so the message follows when the header
        // of a file kind changes.
        return QStringLiteral("첫 줄이 캐릭터 파일(%1)이나 보유 아이템 파일(%2)의 머리글이 "
                              "아닙니다")
            .arg(store::csvHeader(store::CsvKind::Characters).join(','),
                 store::csvHeader(store::CsvKind::Holdings).join(','));
    case K::SameKindTwice:
        return QStringLiteral("같은 종류의 파일을 두 번 골랐습니다");
    case K::ColumnCount:
        return QStringLiteral("열이 %1개여야 하는데 %2개입니다").arg(p.expected).arg(p.got);
    case K::BadQuantity:
        return QStringLiteral("수량 \"%1\"이(가) 정수가 아니거나 -2,147,483,648부터 "
                              "2,147,483,647까지를 벗어납니다")
            .arg(p.detail);
    case K::EmptyItem:
        return QStringLiteral("아이템 이름이 비어 있습니다");
    case K::EmptyCharacter:
        return QStringLiteral("캐릭명이 비어 있습니다");
    case K::UnknownCharacter:
        return QStringLiteral("없는 캐릭터입니다: %1").arg(p.detail);
    case K::Changed:
        return QStringLiteral("확인하는 동안 파일이 바뀌었습니다. 다시 가져오세요");
    }
    // Reached only for a value outside the cases above; the message then ends after its colon.
    return {};
}

} // namespace

QString CsvImportDialog::problemText(const store::ImportProblem& p) {
    if (p.line == 0)
        return QStringLiteral("%1: %2").arg(p.file, reason(p));
    return QStringLiteral("%1 %2번째 줄: %3").arg(p.file).arg(p.line).arg(reason(p));
}

CsvImportDialog::CsvImportDialog(const store::ImportPlan& plan, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DlgImportPreview"));
    setWindowTitle(QStringLiteral("가져오기"));
    resize(720, 560);
    const store::ImportRows& rows = plan.rows;

    auto* counts = new QLabel(this);
    counts->setObjectName(QStringLiteral("LblImportCounts"));
    QString text = QStringLiteral("캐릭터 %1명, 보유 아이템 %2건")
                       .arg(number(plan.characters), number(plan.holdings));
    // Three outcomes: with problems their number is added, without problems but with a plan that
    // is not ready the user reads that there are no rows, and a ready plan shows the totals alone.
    if (!plan.problems.empty())
        text += QStringLiteral("\n문제 %1건: 모두 고친 뒤에 가져올 수 있습니다. 지금은 아무것도 "
                               "저장하지 않습니다.")
                    .arg(number(qint64(plan.problems.size())));
    else if (!plan.ready())
        text += QStringLiteral("\n가져올 줄이 없습니다.");
    counts->setText(text);

    auto* first = new QTableWidget(this);
    first->setObjectName(QStringLiteral("TblImportFirstRows"));
    first->setColumnCount(6);
    first->setHorizontalHeaderLabels({"종류", "1", "2", "3", "4", "5"});
    first->setEditTriggers(QAbstractItemView::NoEditTriggers);
    first->verticalHeader()->hide();
    // Column 0 takes the kind and the cells start at column 1. A character fills all five; a
    // holding has four, so its last column stays empty.
    const auto add = [&](const QString& kind, const QStringList& cells) {
        const int r = first->rowCount();
        first->insertRow(r);
        first->setItem(r, 0, new QTableWidgetItem(kind));
        for (int c = 0; c < cells.size(); ++c)
            first->setItem(r, c + 1, new QTableWidgetItem(cells[c]));
    };
    // The limit holds for each kind separately: 25 characters and 3 holdings give 10 + 3 = 13
    // table rows.
    for (size_t i = 0; i < rows.characters.size() && i < size_t(kFirstRows); ++i) {
        const store::CharacterFields& c = rows.characters[i];
        add(QStringLiteral("캐릭터"), {c.account, c.name, c.location, c.server, c.note});
    }
    for (size_t i = 0; i < rows.holdings.size() && i < size_t(kFirstRows); ++i) {
        const store::Holding& h = rows.holdings[i];
        // A holding without a quantity gets an empty cell, which keeps it apart from a quantity of
        // 0.
        add(QStringLiteral("보유 아이템"),
            {h.owner, h.item, h.quantity ? QString::number(*h.quantity) : QString(), h.category});
    }

    auto* problems = new QListWidget(this);
    problems->setObjectName(QStringLiteral("LstImportProblems"));
    // Lets the view measure one item instead of each, which matters when a bad file yields
    // thousands of problems. It holds because every problem is a single line of text.
    problems->setUniformItemSizes(true);
    QStringList lines;
    lines.reserve(qsizetype(plan.problems.size()));
    for (const store::ImportProblem& p : plan.problems)
        lines << problemText(p);
    problems->addItems(lines);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* run = buttons->addButton(QStringLiteral("가져오기"), QDialogButtonBox::AcceptRole);
    run->setObjectName(QStringLiteral("CmdImportRun"));
    // Set once, as the plan cannot change while the dialog is open. After correcting the files the
    // user has to start the import again.
    run->setEnabled(plan.ready());
    QPushButton* cancel = buttons->addButton(QStringLiteral("취소"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CmdImportCancel"));
    // Enter cancels, so an import takes a deliberate click or a move to the other button.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts);
    layout->addWidget(new QLabel(QStringLiteral("처음 몇 줄"), this));
    layout->addWidget(first, 1);
    layout->addWidget(new QLabel(QStringLiteral("문제"), this));
    layout->addWidget(problems, 1);
    layout->addWidget(buttons);
}
