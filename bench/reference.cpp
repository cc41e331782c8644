/*
 * Builds the SQL statements that stand for each user action and times them in the sqlite3 shell.
 * Short refresh lists are joined into action lists in the order the statements are to run, with
 * values written in as literals. The measuring half turns a set-up list and a timed list into one
 * script, runs it on a fresh copy of the store each time and takes the median of the sums. Each
 * timed list element must be exactly one statement, because the timer figures are counted against
 * the list's length.
 */
#include "reference.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace bench::reference {

// Doubling each quote keeps it inside the literal: O'Neil becomes 'O''Neil'.
QString lit(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

namespace {
QString num(qint64 n) {
    return QString::number(n);
}
} // namespace

// In the first statement a NULL 캐릭명 among the excluded rows would leave Not In true for no row at
// all.
QStringList reqCname() {
    return {
        "SELECT 캐릭명 FROM 캐릭정보T WHERE (((캐릭명) Not In (select 캐릭명 from 캐릭정보T where "
        "기타 in ('없음','군렙지원용')))) ORDER BY 캐릭명;",
        "SELECT 캐릭명 FROM 캐릭정보T order by 캐릭명 ASC;",
        "select count(ID) from 캐릭정보T;",
        "SELECT ID, 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T;",
    };
}

// An item counts here when two or more of its rows have 수량>0, but the outer select does not repeat
// that condition. Quantities 3, 1 and 0 for one item make the inner count 2, and all three rows
// are then returned.
QStringList disItem() {
    return {
        "select count(아이템) from 아이템T where (아이템 in (select 아이템 from 아이템T where "
        "수량>0 group by 아이템 having (count(아이템) > 1)));",
        "select 아이템,캐릭명,수량,분류 from 아이템T where (아이템 in (select 아이템 from 아이템T "
        "where 수량>0 group by 아이템 having (count(아이템) > 1))) order by 분류,아이템;",
    };
}

QStringList allitem() {
    return {"SELECT distinct(아이템) FROM 아이템T order by 아이템;"};
}

// The same statement three times on purpose of the count: each copy is run and timed, so folding
// them into one would lower the reference.
QStringList itemBun() {
    const QString s = "SELECT distinct(분류) FROM 아이템T order by 분류;";
    return {s, s, s};
}

QStringList reqItem(const QString& name) {
    const QString where = " WHERE 캐릭명 = " + lit(name);
    return {
        "SELECT 서버 FROM 캐릭정보T" + where + ";",
        "SELECT 계정명 FROM 캐릭정보T" + where + ";",
        "SELECT 위치 FROM 캐릭정보T" + where + ";",
        "SELECT count(아이템) FROM 아이템T" + where + ";",
        "SELECT ID, 아이템, 수량, 분류 FROM 아이템T" + where + " ORDER BY 아이템;",
    };
}

QStringList startUp() {
    return reqCname() + disItem() + allitem() + itemBun();
}

QStringList pick(const QString& name) {
    return reqItem(name);
}

QStringList clickHolding(qint64 id) {
    return {"SELECT 수량, 분류 FROM 아이템T WHERE ID = " + num(id) + ";"};
}

QStringList categoryFilter(const QString& category) {
    return {"SELECT distinct(아이템) FROM 아이템T WHERE 분류 = " + lit(category) +
            " order by 아이템;"};
}

QStringList holders(const QString& item) {
    return {"SELECT count(캐릭명) FROM 아이템T WHERE 아이템 = " + lit(item) + ";",
            "SELECT 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 = " + lit(item) +
                " ORDER BY 캐릭명;"};
}

// The insert comes first so that the refreshes read the new row. Twelve statements in all: 1 + 5 +
// 2 + 1 + 3.
QStringList entry(const QString& name, const QString& item, qint64 quantity,
                  const QString& category) {
    return QStringList{"INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (" + lit(name) +
                       ", " + lit(item) + ", " + num(quantity) + ", " + lit(category) + ");"} +
           reqItem(name) + disItem() + allitem() + itemBun();
}

namespace {
// The refresh shared by modification, deletion and transfer. Unlike the one after an entry, it
// ends with the character list, and it comes to 3 + 2 + 1 + 5 + 4 = 15 statements.
QStringList afterItemChange(const QString& shown) {
    return itemBun() + disItem() + allitem() + reqItem(shown) + reqCname();
}
} // namespace

QStringList modification(const QString& shown, qint64 id, const QString& item, qint64 quantity,
                         const QString& category) {
    return QStringList{"UPDATE 아이템T SET 아이템 = " + lit(item) + ", 수량 = " + num(quantity) +
                       ", 분류 = " + lit(category) + " WHERE ID = " + num(id) + ";"} +
           afterItemChange(shown);
}

QStringList deletion(const QString& shown, qint64 id) {
    return QStringList{"DELETE FROM 아이템T WHERE ID = " + num(id) + ";"} + afterItemChange(shown);
}

// The caller supplies the changing statements ready made. The shown character's holdings are read
// twice, once within afterItemChange and once more at the end, so a single change gives 1 + 1 + 15
// + 5 = 22 statements.
QStringList transfer(const QString& shown, const QString& item, const QString& target,
                     const QStringList& changes) {
    return QStringList{"SELECT 아이템 FROM 아이템T WHERE 아이템 = " + lit(item) +
                       " AND 캐릭명 = " + lit(target) + ";"} +
           changes + afterItemChange(shown) + reqItem(shown);
}

// Fields are taken by position in the order of the column list; one missing from a short list is
// inserted as an empty text.
QStringList addCharacter(const QStringList& f) {
    return QStringList{"SELECT max(ID) FROM 캐릭정보T;",
                       "INSERT INTO 캐릭정보T (계정명, 캐릭명, 위치, 서버, 기타) VALUES (" +
                           lit(f.value(0)) + ", " + lit(f.value(1)) + ", " + lit(f.value(2)) +
                           ", " + lit(f.value(3)) + ", " + lit(f.value(4)) + ");"} +
           reqCname();
}

// The character's items go before the character's own row, and the character list is refreshed
// after each of the two deletions.
QStringList deleteCharacter(qint64 id, const QString& name) {
    return QStringList{"SELECT 아이템 FROM 아이템T WHERE 캐릭명 = " + lit(name) + ";",
                       "DELETE FROM 아이템T WHERE 캐릭명 = " + lit(name) + ";"} +
           reqCname() + QStringList{"DELETE FROM 캐릭정보T WHERE ID = " + num(id) + ";"} +
           reqCname();
}

namespace {

double runOnce(const QString& store, const QString& dir, const QByteArray& script, int statements,
               QString* error) {
    const QString copy = QDir(dir).filePath("reference.db");
    // QFile::copy refuses to overwrite, so a leftover copy has to go first.
    QFile::remove(copy);
    if (!QFile::copy(store, copy)) {
        *error = "cannot copy " + store;
        return -1;
    }
    QProcess shell;
    shell.start("sqlite3", {"-bail", copy});
    if (!shell.waitForStarted()) {
        *error = "sqlite3 not found";
        return -1;
    }
    shell.write(script);
    // End of input is what makes the shell exit; without it the unlimited wait below would not
    // return.
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    QFile::remove(copy);
    // Text on standard error counts as a failure even when the exit code is 0.
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0 || !err.isEmpty()) {
        *error = "sqlite3: " + err.trimmed();
        return -1;
    }
    // The multiline option lets ^ match at the start of every output line, not just the first.
    static const QRegularExpression figure("^Run Time: real ([0-9.]+)",
                                           QRegularExpression::MultilineOption);
    double sum = 0;
    int n = 0;
    for (auto it = figure.globalMatch(out); it.hasNext(); ++n)
        sum += it.next().captured(1).toDouble();
    // Refuses a partial sum: a missing or extra figure means the list and the timed statements do
    // not correspond.
    if (n != statements) {
        *error = QString("sqlite3 timed %1 statements, not %2").arg(n).arg(statements);
        return -1;
    }
    return sum * 1000.0;
}

} // namespace

double measure(const QString& store, const QStringList& setup, const QStringList& timed, int runs,
               QString* error) {
    QTemporaryDir dir;
    // Rows go nowhere; the timer's figures still reach standard output.
    QByteArray script = ".output /dev/null\n";
    // Set-up statements precede .timer on, so they print no figures, yet they run on the same copy
    // and connection as the timed ones.
    for (const QString& s : setup)
        script += s.toUtf8() + '\n';
    script += ".timer on\n";
    for (const QString& s : timed)
        script += s.toUtf8() + '\n';
    std::vector<double> sums;
    for (int i = 0; i < runs; ++i) {
        const double ms = runOnce(store, dir.path(), script, int(timed.size()), error);
        if (ms < 0)
            return -1;
        sums.push_back(ms);
    }
    std::sort(sums.begin(), sums.end());
    // An even number of runs takes the upper middle value, not an average: 10, 12, 15, 20 gives
    // 15.
    return sums[sums.size() / 2];
}

} // namespace bench::reference
