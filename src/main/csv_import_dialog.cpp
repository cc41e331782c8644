/*
 * Turns a checked import plan into a preview the user can accept or leave. The constructor reads
 * the plan once, top to bottom: counts, a choice about rows already stored, short tables of the
 * first rows, the problems and the buttons. Nothing here writes to the store; the dialog only ends
 * by accept or reject, and alreadyStored() tells which choice was made. Whether the run button
 * works comes from the plan's own readiness, worked out for both choices up front, so the plan is
 * not needed after construction.
 */
#include "main/csv_import_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Dialog = CsvImportDialog;

// The first rows of one kind under the names of its columns.
QTableWidget* firstRows(QWidget* parent, const QString& name, store::CsvKind kind,
                        const std::vector<QStringList>& rows) {
    // The columns come from csvHeader, so the fields of each row must be in that same order;
    // nothing here matches a value to its heading.
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    const QStringList header = store::csvHeader(kind);
    table->setColumnCount(int(header.size()));
    table->setHorizontalHeaderLabels(header);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setRowCount(int(rows.size()));
    // The row and column counts are set before this loop because setItem fills only cells that
    // exist. The table owns the items from then on.
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            table->setItem(int(r), c, new QTableWidgetItem(rows[r][c]));
    return table;
}

// Gives the reason without the place; problemText puts the file and line in front. Which fields of
// the problem count depends on its kind: some use detail, others the two numbers, and several use
// none.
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
        return QStringLiteral("첫 줄이 캐릭터 파일(%1)이나 보유 아이템 파일(%2)의 머리글이 "
                              "아닙니다")
            .arg(store::csvHeader(store::CsvKind::Characters).join(','),
                 store::csvHeader(store::CsvKind::Holdings).join(','));
    case K::SameKindTwice:
        return QStringLiteral("같은 종류의 파일을 두 번 골랐습니다");
    case K::ColumnCount:
        // Here expected and got are both column counts: a row of 4 fields where 5 belong gives "열이
        // 5개여야 하는데 4개입니다".
        return QStringLiteral("열이 %1개여야 하는데 %2개입니다")
            .arg(Dialog::number(p.expected), Dialog::number(p.got));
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
    case K::FieldTooLong:
        // The two numbers mean something else than for ColumnCount: got is the position of the
        // field and expected the length it may have. With got 3 and expected 100 the text names
        // field 3 and the limit of 100.
        return QStringLiteral("%1번째 칸이 %2자보다 깁니다")
            .arg(Dialog::number(p.got), Dialog::number(p.expected));
    case K::NulByte:
        return QStringLiteral("%1번째 칸에 글자가 아닌 0 바이트(NUL)가 있습니다")
            .arg(Dialog::number(p.got));
    }
    // Reached only by a kind without a case above; the problem is then listed with its place and
    // no reason.
    return {};
}

} // namespace

QString CsvImportDialog::number(qint64 n) {
    // The locale is fixed, so the texts do not change with the system's settings, and it is built
    // once for all calls. 1234567 becomes "1,234,567".
    static const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    return korean.toString(n);
}

QString CsvImportDialog::problemText(const store::ImportProblem& p) {
    if (p.line == 0)
        return QStringLiteral("%1: %2").arg(p.file, reason(p));
    return QStringLiteral("%1 %2번째 줄: %3").arg(p.file, number(p.line), reason(p));
}

store::AlreadyStored CsvImportDialog::alreadyStored() const {
    // m_add exists only when the plan found rows already stored. Without it there is nothing to
    // choose, and Skip is the answer.
    return m_add && m_add->isChecked() ? store::AlreadyStored::Add : store::AlreadyStored::Skip;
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
    // The first case that holds gives the second line, so a plan with problems is never also
    // called empty. The last case is a plan that has rows, none of which would be left after
    // skipping.
    if (!plan.problems.empty())
        text += QStringLiteral("\n문제 %1건: 모두 고친 뒤에 가져올 수 있습니다. 지금은 아무것도 "
                               "저장하지 않습니다.")
                    .arg(number(qint64(plan.problems.size())));
    else if (!plan.ready())
        text += QStringLiteral("\n가져올 줄이 없습니다.");
    else if (!plan.ready(store::AlreadyStored::Skip))
        text += QStringLiteral("\n모든 줄이 데이터 파일에 이미 있습니다.");
    counts->setText(text);

    // A file exported from this store and imported again would double it: the rows it holds
    // already are left out unless the user says otherwise.
    QWidget* stored = nullptr;
    // When no row is stored already, both stored and m_add stay null, and the code below tests
    // them before use.
    if (plan.storedCharacters > 0 || plan.storedHoldings > 0) {
        stored = new QWidget(this);
        auto* label = new QLabel(
            QStringLiteral("그중 데이터 파일에 이미 있는 줄: 캐릭터 %1명, 보유 아이템 %2건")
                .arg(number(plan.storedCharacters), number(plan.storedHoldings)),
            stored);
        label->setObjectName(QStringLiteral("LblImportStored"));
        auto* skip = new QRadioButton(QStringLiteral("이미 있는 줄은 건너뛰기"), stored);
        skip->setObjectName(QStringLiteral("OptImportSkip"));
        skip->setChecked(true);
        m_add = new QRadioButton(QStringLiteral("이미 있는 줄도 한 번 더 추가하기"), stored);
        m_add->setObjectName(QStringLiteral("OptImportAdd"));
        auto* group = new QButtonGroup(stored);
        group->addButton(skip);
        group->addButton(m_add);
        auto* box = new QVBoxLayout(stored);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(label);
        box->addWidget(skip);
        box->addWidget(m_add);
    }

    // Only up to kFirstRows of each kind are copied, so the tables stay short however long the
    // files are; the counts above still give the full numbers.
    std::vector<QStringList> characters, holdings;
    for (size_t i = 0; i < rows.characters.size() && i < size_t(kFirstRows); ++i) {
        const store::CharacterFields& c = rows.characters[i];
        characters.push_back({c.account, c.name, c.location, c.server, c.note});
    }
    for (size_t i = 0; i < rows.holdings.size() && i < size_t(kFirstRows); ++i) {
        const store::Holding& h = rows.holdings[i];
        // A holding without a quantity gets an empty cell, which keeps it apart from one with a
        // quantity of 0.
        holdings.push_back(
            {h.owner, h.item, h.quantity ? number(*h.quantity) : QString(), h.category});
    }

    auto* problems = new QListWidget(this);
    problems->setObjectName(QStringLiteral("LstImportProblems"));
    // Lets the view measure one entry and use its height for the rest, which keeps a long list of
    // problems quick to show.
    problems->setUniformItemSizes(true);
    QStringList lines;
    lines.reserve(qsizetype(plan.problems.size()));
    for (const store::ImportProblem& p : plan.problems)
        lines << problemText(p);
    problems->addItems(lines);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* run = buttons->addButton(QStringLiteral("가져오기"), QDialogButtonBox::AcceptRole);
    run->setObjectName(QStringLiteral("CmdImportRun"));
    // Every row held already and skipped leaves nothing to store.
    run->setEnabled(plan.ready(alreadyStored()));
    // The lambda holds copies of both answers because the plan is only a reference and may be gone
    // by the time of a click. Watching one button is enough: choosing the other unchecks it. If
    // every row is stored already, choosing to add turns the run button on, and going back to
    // skipping turns it off.
    if (m_add)
        connect(m_add, &QRadioButton::toggled, this,
                [run, ready = plan.ready(store::AlreadyStored::Add),
                 readySkipping = plan.ready(store::AlreadyStored::Skip)](bool adding) {
                    run->setEnabled(adding ? ready : readySkipping);
                });
    QPushButton* cancel = buttons->addButton(QStringLiteral("취소"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CmdImportCancel"));
    // Enter must not start an import by accident. With no default set, the button box would give
    // that role to its first accepting button, the one that runs the import.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts);
    if (stored)
        layout->addWidget(stored);
    if (!characters.empty()) {
        layout->addWidget(new QLabel(QStringLiteral("캐릭터 처음 몇 줄"), this));
        layout->addWidget(firstRows(this, QStringLiteral("TblImportCharacters"),
                                    store::CsvKind::Characters, characters),
                          1);
    }
    // With no characters the holdings table is shown even when it is empty, so the dialog has at
    // least one table. A file of characters alone shows just theirs.
    if (!holdings.empty() || characters.empty()) {
        layout->addWidget(new QLabel(QStringLiteral("보유 아이템 처음 몇 줄"), this));
        layout->addWidget(firstRows(this, QStringLiteral("TblImportHoldings"),
                                    store::CsvKind::Holdings, holdings),
                          1);
    }
    layout->addWidget(new QLabel(QStringLiteral("문제"), this));
    layout->addWidget(problems, 1);
    layout->addWidget(buttons);
}
