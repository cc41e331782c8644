#pragma once

#include <QString>

#include <optional>

// The state the two windows share for the whole run. One instance lives as long as the program;
// both windows hold a reference to it.
struct Module1 {
    enum Mode : int { Idle = 0, Add = 1, Modify = 2 };

    qint64 SelCnameID = 0; // the character row last clicked in FGCName; 0 = none
    QString SelCname;      // its 캐릭명
    qint64 SelItemID = 0;  // the holding last clicked in FGItem; 0 = none
    QString SelItemName;
    std::optional<qint64> SelItemCount; // none when the holding has no quantity
    int CnameMode = Idle;
    QString MoveMatchItem; // the item name as the target of the last transfer holds it
};
