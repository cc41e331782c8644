#include "main/frm_main.h"

void FrmMain::CmdCnameInsert_Click() {}
void FrmMain::CmdCnameMod_Click() {}
void FrmMain::CmdCnameDel_Click() {}
void FrmMain::mCnameClear_Click() {}
void FrmMain::mItemClear_Click() {}
