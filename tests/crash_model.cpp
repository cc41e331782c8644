/*
 * Predicts what the store should hold after an action and reads what it does hold. applied() works
 * out one action on a copy of a Model, ModelHistory::apply() adds undo and redo around it, and
 * readModel() fills the same type from the database, so that prediction and store can be compared
 * directly. CrashAction's line form and readJournal() recover the actions of a killed run from its
 * journal.
 */
#include "crash_model.h"

#include <QFile>

#include <sqlite3.h>

// Sums each item over all owners: 3 under one and 4 under another give 7. A transfer leaves these
// sums as they were.
QMap<QString, qint64> Model::totals() const {
    QMap<QString, qint64> t;
    for (auto it = items.begin(); it != items.end(); ++it)
        t[it.key().second] += it.value().quantity;
    return t;
}

QStringList Model::itemsOf(const QString& owner) const {
    QStringList out;
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it.key().first == owner)
            out << it.key().second;
    return out;
}

QString describe(const Model& m) {
    QStringList out;
    for (auto it = m.items.begin(); it != m.items.end(); ++it)
        out << QStringLiteral("%1/%2=%3:%4")
                   .arg(it.key().first, it.key().second)
                   .arg(it->quantity)
                   .arg(it->category);
    return out.join(u' ');
}

// The kind's value is itself the letter written. Names must hold no tab, since fromLine() accepts
// exactly six fields.
QString CrashAction::toLine() const {
    return QStringList{QString(QChar(kind)),     owner, item, other, category,
                       QString::number(quantity)}
        .join(u'\t');
}

std::optional<CrashAction> CrashAction::fromLine(const QString& line) {
    const QStringList f = line.split(u'\t');
    // Empty fields count, as split() keeps them: an undo has four. The letter is checked before
    // the cast, so no unknown kind gets through.
    if (f.size() != 6 || f[0].size() != 1 || !QStringLiteral("EMRTAKUY").contains(f[0]))
        return std::nullopt;
    bool ok = false;
    CrashAction a{Kind(f[0][0].toLatin1()), f[1], f[2], f[3], f[4], f[5].toLongLong(&ok)};
    if (!ok)
        return std::nullopt;
    return a;
}

Model applied(Model m, const CrashAction& a) {
    const auto source = std::make_pair(a.owner, a.item);
    switch (a.kind) {
    case CrashAction::Entry:
        m.items[source] = {a.quantity, a.category};
        break;
    case CrashAction::Modification:
        // Removed before the new holding is set: when the name stays the same, the other order
        // would delete the result.
        m.items.remove(source);
        m.items[{a.owner, a.other}] = {a.quantity, a.category};
        break;
    case CrashAction::Deletion:
        m.items.remove(source);
        break;
    case CrashAction::Transfer: {
        // With 10 held, moving 3 to an owner who has 4 leaves 7 on each side. An existing target
        // keeps its own category; a new one takes the source's. A source moved whole is removed,
        // not left at 0.
        const Holding from = m.items.value(source);
        const auto target = std::make_pair(a.other, a.item);
        const bool whole = a.quantity == from.quantity;
        if (m.items.contains(target))
            m.items[target].quantity += a.quantity;
        else
            m.items[target] = {a.quantity, from.category};
        if (whole)
            m.items.remove(source);
        else
            m.items[source].quantity -= a.quantity;
        break;
    }
    case CrashAction::AddCharacter:
        m.characters[a.owner] = a.other;
        break;
    case CrashAction::DeleteCharacter:
        m.characters.remove(a.owner);
        // itemsOf() returns a list of its own, so removing from the map does not disturb the loop.
        for (const QString& item : m.itemsOf(a.owner))
            m.items.remove({a.owner, item});
        break;
    case CrashAction::Undo:
    case CrashAction::Redo:
        break; // ModelHistory knows what they give back
    }
    return m;
}

// Each step is kept as the whole model before it. Undo hands back the last of these and puts the
// present model on the redo list; redo does the reverse. With nothing to take back, the model
// returns unchanged.
Model ModelHistory::apply(const Model& m, const CrashAction& a) {
    constexpr int kKept = 200; // the steps the store keeps
    if (a.kind == CrashAction::Undo) {
        if (undo.isEmpty())
            return m;
        redo.push_back(m);
        return undo.takeLast();
    }
    if (a.kind == CrashAction::Redo) {
        if (redo.isEmpty())
            return m;
        undo.push_back(m);
        return redo.takeLast();
    }
    const Model after = applied(m, a);
    // An action that changes nothing is no step: it adds no undo and leaves the redo list alone.
    if (after == m)
        return m;
    undo.push_back(m);
    // The 201st change drops the oldest step.
    while (undo.size() > kKept)
        undo.removeFirst();
    redo.clear();
    return after;
}

namespace {
// The length is passed along, so text with a zero byte inside is read whole. A NULL column reads
// as an empty string.
QString column(sqlite3_stmt* st, int c) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                             sqlite3_column_bytes(st, c));
}
} // namespace

// On failure returns an empty model with the reason in `error`, which is otherwise left untouched;
// callers pass it in empty. A repeated name or holding is a failure too, since the maps would
// silently keep only one of the two.
Model readModel(sqlite3* db, QString* error) {
    Model m;
    sqlite3_stmt* st = nullptr;
    const auto fail = [&](const QString& why) {
        *error = why;
        // Finalizing a null statement does nothing, so this also serves a prepare that failed.
        sqlite3_finalize(st);
        return Model{};
    };
    if (sqlite3_prepare_v2(db, "SELECT 캐릭명, 계정명 FROM 캐릭정보T", -1, &st, nullptr) !=
        SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    while (sqlite3_step(st) == SQLITE_ROW)
        if (m.characters.contains(column(st, 0)))
            return fail("two characters named " + column(st, 0));
        else
            m.characters[column(st, 0)] = column(st, 1);
    sqlite3_finalize(st);
    st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 캐릭명, 아이템, 수량, 분류 FROM 아이템T", -1, &st,
                           nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto key = std::make_pair(column(st, 0), column(st, 1));
        if (m.items.contains(key))
            return fail("two holdings of " + key.second + " under " + key.first);
        m.items[key] = {sqlite3_column_int64(st, 2), column(st, 3)};
    }
    sqlite3_finalize(st);
    return m;
}

// Each intent must be closed by its D or F line before the next one comes. An action left in
// `inFlight` at the end was begun but not confirmed, so the store may or may not contain it.
// Reading stops at the first line that breaks the order.
Journal readJournal(const QString& path) {
    Journal j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return j; // killed before it began one
    // If the file ends in the middle of "D\t1", that piece is ignored and action 1 remains in
    // flight.
    const QList<QByteArray> lines = f.readAll().split('\n');
    qint64 n = 0; // the number of the last intent
    // The last piece has no newline: a line cut short by the kill, or nothing.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (line.startsWith("I\t")) {
            const auto a = CrashAction::fromLine(line.section(u'\t', 2));
            // Intent numbers must run 1, 2, 3 without a gap, so a lost line shows up here.
            if (!a || j.inFlight || line.section(u'\t', 1, 1).toLongLong() != ++n)
                j.error = "bad intent: " + line;
            j.inFlight = a;
        } else if (line == QStringLiteral("D\t%1").arg(n) && j.inFlight) {
            j.done << *j.inFlight;
            j.inFlight.reset();
        } else if (line.startsWith(QStringLiteral("F\t%1\t").arg(n)) && j.inFlight) {
            j.refused << j.inFlight->toLine() + " -> " + line.section(u'\t', 2);
            j.inFlight.reset();
        } else {
            j.error = "bad line: " + line;
        }
        if (!j.error.isEmpty())
            break;
    }
    return j;
}
