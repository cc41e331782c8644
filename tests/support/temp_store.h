#pragma once

#include "store/database.h"
#include "store/inventory.h"

#include <QTemporaryDir>

#include <memory>

// A table's rows, each as its cells joined by '|'.
QStringList lines(const store::Table& table);

// A fresh store file in its own temporary folder, with helpers that write rows directly.
class TempStore {
public:
    TempStore();
    QString path() const { return m_path; }
    store::Database& db() { return m_db; }
    store::Inventory& inventory() { return m_inventory; }

    qint64 addCharacter(const QString& account, const QString& name, const QString& location = {},
                        const QString& server = {}, const QString& note = {});
    qint64 addItem(const QString& name, const QString& item, std::optional<qint64> quantity,
                   const QString& category = {});
    // Runs raw SQL; fails the test on error.
    void exec(const char* sql);
    // How many rows a query yields, and the first column of its first row as text.
    int count(const QString& sql);
    QString scalar(const QString& sql);
    // For every item name, the sum of its quantities.
    QMap<QString, qint64> totals();
    // The item names held under `category`, each once, in SQLite's order.
    QStringList itemNamesIn(const QString& category);

private:
    QTemporaryDir m_dir;
    QString m_path;
    store::Database m_db;
    store::Inventory m_inventory{m_db};
};

// Leaves the store at `path` as an earlier version of the program did when it was killed: in
// WAL mode, each SQL statement committed into the -wal and none checkpointed into the file.
// False, with a warning, when a statement fails.
bool leaveInWalMode(const QString& path, const QStringList& statements);
