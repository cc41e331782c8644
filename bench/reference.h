#pragma once

#include <QString>
#include <QStringList>

// The reference R of an action: what the sqlite3 shell alone takes to run the original
// statement sequence of that action, with literal values in place of the bound ones.
namespace bench::reference {

// A text as an SQL literal.
QString lit(const QString& text);

// The original refresh procedures, statement by statement.
QStringList reqCname();
QStringList disItem();
QStringList allitem();
QStringList itemBun();
QStringList reqItem(const QString& name);

// The statements of a whole action, when every one of them runs.
QStringList startUp();
QStringList pick(const QString& name);
QStringList clickHolding(qint64 id);
QStringList categoryFilter(const QString& category);
QStringList holders(const QString& item);
QStringList entry(const QString& name, const QString& item, qint64 quantity,
                  const QString& category);
QStringList modification(const QString& shown, qint64 id, const QString& item, qint64 quantity,
                         const QString& category);
QStringList deletion(const QString& shown, qint64 id);
// The lookup, the one or two changing statements, then the closing refresh.
QStringList transfer(const QString& shown, const QString& item, const QString& target,
                     const QStringList& changes);
QStringList addCharacter(const QStringList& fields);
QStringList deleteCharacter(qint64 id, const QString& name);

// Runs `setup` untimed and then `timed` with .timer on in one sqlite3 shell on a fresh copy of
// `store`, and returns the sum of the shell's "Run Time: real" figures in milliseconds; the
// median of `runs` such copies. Negative on failure, with the reason in *error.
double measure(const QString& store, const QStringList& setup, const QStringList& timed, int runs,
               QString* error);

} // namespace bench::reference
