#pragma once

#include <QWidget>

class FrmMain;

// The editor of one character row: added when opened in add mode, changed in modify mode.
// It has no owner window; the main window keeps track of it and closes it when it closes.
class FrmCname : public QWidget {
    Q_OBJECT
public:
    explicit FrmCname(FrmMain& main);

    // Runs Load and shows the window centred on the screen.
    void openEditor();

    void CmdCnameSave_Click();
    void CmdClose_Click();

private:
    FrmMain& m_main;
};
