#pragma once

#include "store/status.h"

#include <QWidget>

class FrmMain;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The editor of one character row: added when opened in add mode, changed in modify mode.
// It has no owner window; the main window keeps track of it and closes it when it closes.
// Its close box unloads it without storing or refreshing anything.
class FrmCname : public QWidget {
    Q_OBJECT
public:
    explicit FrmCname(FrmMain& main);

    // Runs Load and shows the window centred on the screen. When the store cannot be read the
    // user is told, and the editor goes away without ever showing.
    void openEditor();

    // Takes the mode and the row from the shared state, once: whatever the main window does
    // while the editor is open, Save acts on what Load showed.
    store::Status Load();

    void CmdCnameSave_Click();
    void CmdClose_Click();

private:
    void buildLayout();
    void leave(); // the closing steps shared by both buttons

    FrmMain& m_main;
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
