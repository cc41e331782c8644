#pragma once

#include "app/startup.h"
#include "support/temp_store.h"
#include "toolkit/grid.h"
#include "toolkit/message_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <type_traits>

namespace ui {

// The file and line of the test step that called, as std::source_location gives them where
// every compiler of the suite has it (clang 14 does not).
struct Where {
    Where(const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : file(file), line(line) {}
    const char* file;
    int line;
};

namespace detail {
// Fails the running test, naming what is missing and where it was looked for.
void failMissing(const char* type, const char* name, const QObject* in, const ui::Where& where);
} // namespace detail

// The child of `in` named `name`. A missing one (or one of another type) fails the running test
// with a message naming it, and an unshown stand-in of that name is handed back, so that the
// test's later steps neither crash nor report it again, and the next test still runs. A type
// that cannot be made from a parent alone still ends the program.
template <class T> T* find(const QObject* in, const char* name, const ui::Where& where = {}) {
    T* w = in ? in->findChild<T*>(QLatin1String(name)) : nullptr;
    if (w)
        return w;
    detail::failMissing(T::staticMetaObject.className(), name, in, where);
    auto* parent = const_cast<QObject*>(in);
    T* standIn = nullptr;
    if constexpr (std::is_base_of_v<QWidget, T> && std::is_constructible_v<T, QWidget*>)
        standIn = new T(qobject_cast<QWidget*>(parent));
    else if constexpr (!std::is_base_of_v<QWidget, T> && std::is_constructible_v<T, QObject*>)
        standIn = new T(parent);
    else
        qFatal("no %s named %s, and none can stand in for it", T::staticMetaObject.className(),
               name);
    standIn->setObjectName(QLatin1String(name));
    return standIn;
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

    template <class T> T* get(const char* name, const ui::Where& where = {}) const {
        return ui::find<T>(window.get(), name, where);
    }
    QComboBox* combo(const char* name, const ui::Where& where = {}) const {
        return get<QComboBox>(name, where);
    }
    QLineEdit* edit(const char* name, const ui::Where& where = {}) const {
        return get<QLineEdit>(name, where);
    }
    toolkit::Grid* grid(const char* name, const ui::Where& where = {}) const {
        return get<toolkit::Grid>(name, where);
    }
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
