#pragma once

#include "state/module1.h"
#include "store/inventory.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The editor of one character row: added when opened in add mode, changed in modify mode.
// It has no owner window; the main window keeps track of it and closes it when it closes.
// Its close box unloads it without storing or refreshing anything. `owner` is the window its
// messages and its place on screen go by.
class FrmCname : public QWidget {
    Q_OBJECT
public:
    FrmCname(store::Inventory& inventory, Module1& state, QWidget* owner);

    // Runs Load and shows the window centred on the screen. When the store cannot be read the
    // user is told, and the editor goes away without ever showing.
    void openEditor();

    // Takes the mode and the row from the shared state, once: whatever the main window does
    // while the editor is open, Save acts on what Load showed.
    store::Status Load();

    void CmdCnameSave_Click();
    void CmdClose_Click();

signals:
    // Either button ends the editing: after a save, or without one. The main window reads
    // its character lists again on both, before the editor closes.
    void saved();
    void cancelled();
    // A rename took the holdings of the old name along: lists that name holders are out of date,
    // and a view of `from` now shows `to`'s holdings.
    void holdingsMoved(const QString& from, const QString& to);

private:
    void buildLayout();
    void leave(); // the closing steps shared by both buttons
    // Asks what a new name means for holdings; false when the user keeps from saving. `from` is
    // the name a rename leaves.
    bool confirmName(const QString& name, store::Inventory::Holdings& holdings, QString& from);

    store::Inventory& m_inventory;
    Module1& m_state;
    QWidget* m_owner;
    int m_mode = 0;
    qint64 m_id = 0;

    QLabel* Label2 = nullptr;
    QLineEdit* txtCnameCName = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtCnameName = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtCnameLoc = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* txtCnameServer = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* txtCnameEtc = nullptr;
    QPushButton* CmdCnameSave = nullptr;
    QPushButton* CmdClose = nullptr;
};
