#pragma once

#include "store/database.h"

#include <functional>
#include <optional>

namespace store {

struct CharacterDetails {
    QString server, account, location;
};

struct CharacterFields {
    QString account, name, location, server, note;
};

struct Holding {
    qint64 id = 0;
    QString owner, item;
    // The stored quantity when it is a whole number in the 32-bit range. None for a Null from
    // old data, and for a fraction or a text that a store made elsewhere may hold.
    std::optional<qint64> quantity;
    QString category;
    QString storedQuantity = {}; // 수량 by the FieldText rule, as the grid shows it
    // A quantity is stored, but not one the program can count with.
    bool oddQuantity() const { return !quantity && !storedQuantity.isEmpty(); }
};

struct TransferRequest {
    qint64 sourceId = 0;
    QString owner;  // the character the pick named
    QString item;   // the item name the user confirmed
    QString target; // the receiving character
    qint64 quantity = 0;
    QString category; // for a row made for the target
};

enum class TransferCase { ChangeOwner, Split, MergeWhole, MergePart };

struct TransferOutcome {
    TransferCase kind = TransferCase::ChangeOwner;
    QString matchedItem; // the item name as the target holds it; empty when it holds none
    // The IDs of the holdings it changed, created or removed, one for each row change.
    std::vector<qint64> rows;
};

// Rows brought in from outside in one action: characters, then holdings (their ID unused).
struct ImportRows {
    std::vector<CharacterFields> characters;
    std::vector<Holding> holdings;
};

// Every statement of the program, with its values bound. Changes that run more than one
// statement run them in one transaction.
class Inventory {
public:
    explicit Inventory(Database& db) : m_db(db) {}
    Database& database() const { return m_db; }

    // Start-up and refresh listings.
    Result<QStringList> pickerNames(); // without the characters noted "없음" or "군렙지원용"
    Result<QStringList> allNames();
    // Both lists, as those two give them, from one walk of the names; the characters noted
    // are found in `characters`, the rows characterListing gave.
    struct CharacterNames {
        QStringList picker, all;
    };
    Result<CharacterNames> characterNames(const TextTable& characters);
    Result<Table> characterTable();   // ID, 계정명, 캐릭명, 위치, 서버, 기타
    Result<Table> sharedItemsTable(); // 아이템, 캐릭명, 수량, 분류
    // The same listing with each row's ID after the four columns, as a compact table; and the
    // rows of it that carry one item name, given as it was read (storage class and bytes).
    Result<TextTable> sharedItemsListing();
    // The same, for a store whose item names compare as bytes (itemKeysCompareAsBytes): the
    // names that qualify are looked up once, and the rows walked in their order. `each` sees
    // every holding on the way: its ID and its item name as stored.
    using EachHolding = std::function<void(qint64 id, int type, QByteArrayView item)>;
    Result<TextTable> sharedItemsListingByBytes(const EachHolding& each = {});
    Result<TextTable> sharedItemsOf(int type, QByteArrayView item);
    // The item name of one holding as stored (storage class and bytes), none when it is gone.
    Result<std::optional<std::pair<int, QByteArray>>> itemNameOf(qint64 id);
    // True when 아이템 and 분류 are plain text columns compared byte by byte, as the program
    // creates them: their order can then be told without SQLite.
    Result<bool> itemKeysCompareAsBytes();
    Result<TextTable> characterListing(); // as characterTable()
    Result<QStringList> itemNames();
    Result<QStringList> itemNamesInCategory(const QString& category);
    Result<QStringList> categories();

    // One character and one holding.
    Result<std::optional<CharacterDetails>> characterDetails(const QString& name);
    Result<Table> holdingsTable(const QString& name);       // ID, 아이템, 수량, 분류
    Result<TextTable> holdingsListing(const QString& name); // as holdingsTable()
    // The listing of `name` when `shown` was its holdingsListing and since then only the rows
    // with these IDs may have been inserted, changed or deleted: each is read again and put
    // where the listing's order puts it. None when only a read of the whole listing can tell.
    Result<std::optional<TextTable>> holdingsReread(const QString& name, const TextTable& shown,
                                                    const std::vector<qint64>& ids);
    Result<std::optional<Holding>> holding(qint64 id);
    Result<Table> holdersTable(const QString& item); // 캐릭명, 수량, 분류
    Result<std::optional<CharacterFields>> character(qint64 id);
    Result<std::optional<qint64>> maxCharacterId();
    // Holdings belong to a character by name: how many carry the name, and whether a character
    // row other than `except` carries it too.
    Result<qint64> holdingCount(const QString& name);
    Result<bool> characterNamed(const QString& name, std::optional<qint64> except = {});

    // Item changes. A change of a picked row applies only while the row still holds what the
    // pick loaded (owner, item, quantity and category as read); otherwise, or when the row is
    // gone, it fails with Status::StalePick and changes nothing.
    Result<qint64> insertItem(const QString& name, const QString& item, qint64 quantity,
                              const QString& category);
    Status updateItem(const Holding& picked, const QString& item, qint64 quantity,
                      const QString& category);
    Status deleteItem(const Holding& picked);
    // Fails with StalePick when the source row is gone or no longer belongs to the pick's owner,
    // NoQuantity when it has no quantity, OddQuantity or OddTargetQuantity when its own or the
    // target's stored quantity is not a whole number in range,
    // Refused for a target that is empty or the row's owner or a quantity above the one held,
    // OutOfRange when a resulting quantity would leave the 32-bit range. The outcome's
    // matchedItem is set once the target's holding has been looked up, even on a failure.
    Result<TransferOutcome> transfer(const TransferRequest& request);

    // Character changes.
    Result<qint64> insertCharacter(const CharacterFields& f);
    // With Holdings::Follow a rename takes the holdings of the old name along, in the same
    // transaction, unless another character row still carries the old name.
    enum class Holdings { Stay, Follow };
    Status updateCharacter(qint64 id, const CharacterFields& f, Holdings holdings = Holdings::Stay);
    // Deletes the holdings under the name and then the row, both or neither. Fails with
    // StalePick when the row with that ID does not carry that name.
    Status deleteCharacter(qint64 id, const QString& name);
    Status clearCharacters();
    Status clearItems();

    // Adds every row in one transaction, one undo step, or none at all. `progress` hears how
    // many rows are in now and then; when it returns false nothing is stored and the result
    // is Cancelled.
    Status importRows(const ImportRows& rows,
                      const std::function<bool(qint64 done, qint64 total)>& progress = {});
    // The same for rows handed over as they are read: `feed` gives every character, then
    // every holding, to the two functions, and fails when the rows cannot all be read. The
    // counts say how many to expect.
    using ImportFeed =
        std::function<Status(const std::function<Status(const CharacterFields&)>& character,
                             const std::function<Status(const Holding&)>& holding)>;
    Status importFeed(qint64 characters, qint64 holdings, const ImportFeed& feed,
                      const std::function<bool(qint64 done, qint64 total)>& progress = {});

private:
    Status clearTable(const char* sql, const char* table, StepKind kind);
    Result<std::optional<StepLabel>> itemLabel(qint64 id, StepKind kind);
    // Inside a change's transaction: StalePick unless the row still holds what the pick loaded.
    Status checkPicked(const Holding& picked);
    // Whether holdingsReread can tell the listing's order, as of a connection and a schema.
    struct ListingOrder {
        quint64 connection = 0;
        qint64 schema = -1;
        bool byBytes = false;
    };
    Result<bool> holdingsOrderByBytes();
    Database& m_db;
    ListingOrder m_holdingsOrder;
};

} // namespace store
