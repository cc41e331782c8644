#include "main/frm_main.h"

void FrmMain::CmditemMove_Click() {}
