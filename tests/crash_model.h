#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct sqlite3;

// What the store holds, as the crash test follows it. The actions it runs keep every
// (owner, item) pair unique, so a holding is known by that pair and the IDs never matter.
struct Holding {
    qint64 quantity = 0;
    QString category;
    bool operator==(const Holding&) const = default;
};

struct Model {
    QMap<std::pair<QString, QString>, Holding> items; // (캐릭명, 아이템)
    QMap<QString, QString> characters;                // 캐릭명 -> 계정명
    bool operator==(const Model&) const = default;

    QMap<QString, qint64> totals() const; // item name -> sum of its quantities
    QStringList itemsOf(const QString& owner) const;
};

// One user action, described by what it means to the store.
struct CrashAction {
    enum Kind : char {
        Entry = 'E',           // owner item quantity category
        Modification = 'M',    // owner item newItem newQuantity newCategory
        Deletion = 'R',        // owner item
        Transfer = 'T',        // owner item target quantity
        AddCharacter = 'A',    // name account
        DeleteCharacter = 'K', // name
        Undo = 'U',            // the newest step
        Redo = 'Y',            // the step undone last
    };
    Kind kind = Entry;
    QString owner, item, other, category; // other: new item, target or account
    qint64 quantity = 0;

    QString toLine() const;
    static std::optional<CrashAction> fromLine(const QString& line);
};

// The holdings, one "owner/item=quantity:category" each.
QString describe(const Model& m);

// The store after the action, as the program's rules have it.
Model applied(Model m, const CrashAction& a);

// The undo history as the program keeps it: the store before each step, newest last, and the
// stores that redo gives back.
struct ModelHistory {
    QList<Model> undo, redo;
    bool canUndo() const { return !undo.isEmpty(); }
    bool canRedo() const { return !redo.isEmpty(); }
    // The store after the action, the history moved along with it. A change that changes
    // nothing is no step.
    Model apply(const Model& m, const CrashAction& a);
};

// Reads the two tables; empty and with `error` set when it cannot, or when a holding breaks the
// uniqueness the test relies on.
Model readModel(sqlite3* db, QString* error);

// The journal of one run: the actions done, and the one begun but not reported done.
struct Journal {
    QList<CrashAction> done;
    std::optional<CrashAction> inFlight;
    QStringList refused; // actions that ended in a message instead of a change
    QString error;
};
Journal readJournal(const QString& path);
