#pragma once

#include <QString>

#include <optional>

namespace store {

// What one user action did, as its undo step remembers it. The windows word it.
enum class StepKind : int {
    Other = 0, // a change that gave no label of its own
    Entry = 1,
    Modification = 2,
    Deletion = 3,
    Transfer = 4,
    AddCharacter = 5,
    ModifyCharacter = 6,
    DeleteCharacter = 7,
    ClearCharacters = 8,
    ClearItems = 9,
    Import = 10,
    Rename = 11,
    Restore = 12,
};

struct StepLabel {
    StepKind kind = StepKind::Other;
    QString character; // the character acted on, or the source of a transfer
    QString item;
    QString target;               // the receiving character, or a new name
    std::optional<qint64> amount; // a quantity, or how many rows a bulk change touched
};

} // namespace store
