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
    std::optional<qint64> SelItemCount; // none when the holding has no quantity to count with
    // What else the pick loaded: a change applies only while the row still holds all of it.
    QString SelItemOwner, SelItemCategory;
    QString SelItemStoredCount; // the quantity as stored and shown, a fraction or text included
    int CnameMode = Idle;
    QString MoveMatchItem; // the item name as the target of the last transfer holds it
};
