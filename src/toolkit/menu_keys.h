#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QMainWindow;
class QMenu;

namespace toolkit {

// Alt+letter for a menu whose caption has no such letter to underline (a Korean caption):
// the key opens the menu as a mnemonic would, and the caption stays as it is.
void setMenuKey(QMainWindow* window, QMenu* menu, const QKeySequence& key);

// Every key of a window's menus and their entries, for a list of shortcuts: the menus'
// mnemonics and keys, then each entry's shortcuts, in menu order.
struct KeyEntry {
    QString keys;
    QString action;
};
QList<KeyEntry> menuKeys(const QMainWindow* window);

} // namespace toolkit
