#include "main/about_box.h"
#include "main/frm_main.h"
#include "toolkit/menu_keys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// One window of each kind: asking again brings the open one to the front.
template <class T, class... Args> void showOnce(QWidget* owner, Args&&... args) {
    T* w = owner->findChild<T*>(QString(), Qt::FindDirectChildrenOnly);
    if (!w)
        w = new T(std::forward<Args>(args)...);
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

// The desktop entries: Alt+F for "File", "끝내기" at its end, and the "도움말" menu.
void FrmMain::buildDesktopMenus() {
    QMenu* file = findChild<QMenu*>(QStringLiteral("mFile"));
    // The caption shows as "File"; the ampersand only underlines the F for Alt+F.
    file->setTitle(QStringLiteral("&File"));
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("끝내기"));
    quit->setObjectName(QStringLiteral("mQuit"));
    // Not QKeySequence::Quit, which is empty on Windows.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(QStringLiteral("도움말"));
    help->setObjectName(QStringLiteral("mHelp"));
    toolkit::setMenuKey(this, help, QKeySequence(Qt::ALT | Qt::Key_H));
    QAction* keys = help->addAction(QStringLiteral("단축키"));
    keys->setObjectName(QStringLiteral("mShortcuts"));
    connect(keys, &QAction::triggered, this, [this] { showOnce<ShortcutList>(this, this); });
    QAction* about = help->addAction(QStringLiteral("Vesk_Item 정보"));
    about->setObjectName(QStringLiteral("mAbout"));
    connect(about, &QAction::triggered, this,
            [this] { showOnce<AboutBox>(this, m_inventory.database().path(), this); });
}
