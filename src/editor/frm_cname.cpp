#include "editor/frm_cname.h"

#include "main/frm_main.h"

FrmCname::FrmCname(FrmMain& main) : QWidget(nullptr), m_main(main) {
    setObjectName(QStringLiteral("FrmCname"));
    setAttribute(Qt::WA_DeleteOnClose);
}

void FrmCname::openEditor() { show(); }

void FrmCname::CmdCnameSave_Click() { close(); }

void FrmCname::CmdClose_Click() { close(); }
