/*
 * Builds two read-only dialogs: one with the version, data file, library versions and licence, the
 * other with a table of keys. All the work is done in the constructors, so what a dialog shows is
 * a snapshot from the moment it was opened. Both delete themselves when closed, which means they
 * have to be created with new and not touched after closing. Both hand themselves to
 * WindowGeometry::keep as their last step, once their own size settings are made.
 */
#include "main/about_box.h"

#include "store/engine.h"
#include "toolkit/menu_keys.h"
#include "toolkit/window_geometry.h"
#include "version.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Plain text is forced because a QLabel otherwise guesses the format, and a path or text with
// tag-like parts would be rendered instead of shown. The parent owns the label.
QLabel* selectable(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setWordWrap(true);
    return l;
}

// Keys that no menu entry carries.
const QList<toolkit::KeyEntry> kFixedKeys = {
    {QStringLiteral("Enter"), QStringLiteral("입력할 아이템 명 칸에서: 아이템 입력")},
    {QStringLiteral("Tab, Shift+Tab"), QStringLiteral("다음 칸, 이전 칸으로")},
    {QStringLiteral("Alt+F4"), QStringLiteral("창 닫기")},
};

} // namespace

AboutBox::AboutBox(const QString& storePath, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Vesk_Item 정보"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Two forms of one path: with C:/app as the working directory, "data/x.db" gives the text
    // C:\app\data\x.db on Windows and the folder C:/app/data for the URL.
    const QString file = QDir::toNativeSeparators(QFileInfo(storePath).absoluteFilePath());
    const QString folder = QFileInfo(storePath).absolutePath();

    auto* layout = new QVBoxLayout(this);
    auto* title = selectable(this, "version", QStringLiteral("Vesk_Item " VESK_VERSION));
    // A copy of the label's own font is scaled, so the title follows the system font: 9 pt becomes
    // 13.5 pt.
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    layout->addWidget(selectable(this, "summary",
                                 QStringLiteral("여러 캐릭터가 가진 게임 아이템을 관리합니다.")));
    layout->addSpacing(8);
    layout->addWidget(selectable(this, "storeLabel", QStringLiteral("데이터 파일:")));
    layout->addWidget(selectable(this, "storePath", file));
    auto* open = new QPushButton(QStringLiteral("데이터 폴더 열기"), this);
    open->setObjectName(QStringLiteral("openStoreFolder"));
    // Push buttons in a QDialog are auto-default; without this, Enter could open the folder.
    open->setAutoDefault(false);
    // The folder is captured by value, since the click comes long after the constructor's locals
    // are gone.
    connect(open, &QPushButton::clicked, this,
            [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    layout->addWidget(open, 0, Qt::AlignLeft);
    layout->addSpacing(8);
    layout->addWidget(
        selectable(this, "libraries",
                   QStringLiteral("Qt %1\nSQLite %2")
                       .arg(QString::fromLatin1(qVersion()), store::engineVersion())));
    layout->addWidget(selectable(this, "licence",
                                 QStringLiteral("MIT 라이선스로 배포합니다. 누구나 자유롭게 쓰고, "
                                                "고치고, 나눌 수 있으며, 어떤 보증도 없습니다.")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("닫기"));
    // The Close button has the reject role, so its click arrives as rejected(). Going on to
    // close() brings about the deletion that WA_DeleteOnClose asks for.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    toolkit::WindowGeometry::keep(this);
}

// The window is both the parent and the source of the keys, so its menus must be complete before
// this is constructed.
ShortcutList::ShortcutList(QMainWindow* window) : QDialog(window) {
    setObjectName(QStringLiteral("ShortcutList"));
    setWindowTitle(QStringLiteral("단축키"));
    setAttribute(Qt::WA_DeleteOnClose);

    const QList<toolkit::KeyEntry> keys = toolkit::menuKeys(window) + kFixedKeys;
    // The table gets its full row count here because setItem() does not add rows. The loop below
    // relies on row i existing for entry i.
    auto* table = new QTableWidget(int(keys.size()), 2, this);
    table->setObjectName(QStringLiteral("shortcutTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("키"), QStringLiteral("동작")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < keys.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(keys[i].keys));
        table->setItem(i, 1, new QTableWidgetItem(keys[i].action));
    }
    // Measures the cells, so it has to follow the loop that fills them. The last column then takes
    // the width left over.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("닫기"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(480, 360);
    // Follows resize(), so that 480 by 360 is only the starting size and does not overwrite a
    // geometry that keep() restores.
    toolkit::WindowGeometry::keep(this);
}
