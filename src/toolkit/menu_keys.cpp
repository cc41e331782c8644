/*
 * Gives menus a key that opens them and lists a window's shortcuts as readable text. Both halves
 * meet in a property on the menu: setMenuKey stores the key there, and menuKeys reads it back for
 * a caption without a mnemonic. The listing walks the menu bar twice, so keys that open menus come
 * before the entries found inside them.
 */
#include "toolkit/menu_keys.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace toolkit {

namespace {

constexpr char kMenuKey[] = "vesk_menuKey";

// A doubled ampersand stands for a real one, so it is parked as \x01 while the single marks go:
// "R&&D &Log" becomes "R&D Log".
QString shown(const QString& caption) {
    QString text = caption;
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QString keysOf(const QList<QKeySequence>& keys) {
    QStringList texts;
    for (const QKeySequence& k : keys)
        if (!k.isEmpty())
            texts << k.toString(QKeySequence::NativeText);
    return texts.join(QStringLiteral(", "));
}

// A submenu adds only what is inside it, its name joining the path; entries without keys are left
// out.
void addEntries(const QMenu* menu, const QString& path, QList<KeyEntry>* out) {
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString name = path + QStringLiteral(" > ") + shown(a->text());
        if (a->menu())
            addEntries(a->menu(), name, out);
        else if (const QString keys = keysOf(a->shortcuts()); !keys.isEmpty())
            out->append({keys, name});
    }
}

} // namespace

void setMenuKey(QMainWindow* window, QMenu* menu, const QKeySequence& key) {
    auto* open = new QAction(window);
    open->setShortcut(key);
    open->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(open, &QAction::triggered, window,
                     [window, menu] { window->menuBar()->setActiveAction(menu->menuAction()); });
    // The shortcut works only once the action is added to a widget, and this one sits in no menu.
    window->addAction(open);
    menu->setProperty(kMenuKey, key);
}

QList<KeyEntry> menuKeys(const QMainWindow* window) {
    QList<KeyEntry> out;
    const QList<QAction*> menus = window->menuBar()->actions();
    for (const QAction* m : menus) {
        if (!m->menu())
            continue;
        QKeySequence key = QKeySequence::mnemonic(m->text());
        if (key.isEmpty())
            key = m->menu()->property(kMenuKey).value<QKeySequence>();
        if (!key.isEmpty())
            out.append({keysOf({key}), shown(m->text()) + QStringLiteral(" 메뉴 열기")});
    }
    for (const QAction* m : menus)
        if (m->menu())
            addEntries(m->menu(), shown(m->text()), &out);
    return out;
}

} // namespace toolkit
