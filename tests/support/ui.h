#pragma once

#include "app/startup.h"
#include "support/temp_store.h"
#include "toolkit/grid.h"
#include "toolkit/message_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace ui {

// The child of `in` named `name`. A missing one (or one of another type) ends the test with a
// message naming it, never with a null pointer to crash on later.
template <class T> T* find(const QObject* in, const char* name) {
    T* w = in ? in->findChild<T*>(QLatin1String(name)) : nullptr;
    if (!w)
        qFatal("no %s named %s in %s", T::staticMetaObject.className(), name,
               in ? qPrintable(in->objectName()) : "a missing window");
    return w;
}

} // namespace ui

// The main window's controls in their tab order.
inline const QStringList kMainTabOrder = {
    "CmbCName",      "TxtCName",      "TxtCSite",     "TxtLocation",    "CmbItem",
    "FGItem",        "CmdInsert",     "FGCName",      "CmdCnameInsert", "CmdCnameDel",
    "FGAllItem",     "CmbAllitem",    "FGDisItem",    "txtmodCount",    "txtmodItem",
    "CmditemMod",    "CmditemDel",    "CmbmoveCname", "txtmoveItem",    "txtmoveCount",
    "CmditemMove",   "CmbAllItemBun", "CmbFGitemBun", "CmdmodItemBun",  "CmdCnameMod",
    "txtinsertCount"};

// The main window on a fresh store, with every message box answered by the script.
class MainFixture {
public:
    MainFixture() = default;
    // Loads and shows the window on what the store holds now.
    void start();

    TempStore store;
    toolkit::MessageBox::Script boxes;
    Module1 state;
    std::unique_ptr<FrmMain> window;

    template <class T> T* get(const char* name) const { return ui::find<T>(window.get(), name); }
    QComboBox* combo(const char* name) const { return get<QComboBox>(name); }
    QLineEdit* edit(const char* name) const { return get<QLineEdit>(name); }
    toolkit::Grid* grid(const char* name) const { return get<toolkit::Grid>(name); }
};

namespace ui {

// Replaces the text of a field as a user would: select all, type.
void type(QLineEdit* edit, const QString& text);
void type(QComboBox* combo, const QString& text);
// Types at the cursor, without clearing first.
void typeKeys(QWidget* widget, const QString& text);
// Picks an entry from a combo box's list with the mouse; fails the test if it is not listed.
void pick(QComboBox* combo, const QString& entry);
// The widget with the keyboard focus; a combo box for the line edit inside it.
QWidget* focused();
// Clicks the row of a grid (its first visible column).
void clickRow(toolkit::Grid* grid, int row);
// Clicks a widget with the left mouse button.
void click(QWidget* button);
// Every cell of a grid, row by row, columns joined by '|'.
QStringList rows(const toolkit::Grid* grid);
QStringList entries(const QComboBox* combo);

} // namespace ui
