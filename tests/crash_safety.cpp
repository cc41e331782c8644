#include "crash_model.h"
#include "test_faults_support.h"

#include "store/legacy_import.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>

// Kills crash_child with SIGKILL at random moments while it runs item and account actions,
// and after every kill checks the store: sound, usable by the program, holding every action
// that was done whole and none in part, and no item made or lost.
// VESK_CRASH_SEED repeats a run's actions and kill delays (the printed seed); where a kill
// lands still depends on timing. VESK_CRASH_KILLS sets the number of kills.

using toolkit::MessageBox;

namespace {

QString integrity(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else
        out << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out.join(u' ');
}

Model read(const QString& path, QString* error) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const Model m = readModel(db, error);
    sqlite3_close(db);
    return m;
}

// The store the children of a run work on, seeded at `path`, and what it holds.
Model seeded(const QString& path, QString* error) {
    seedStore(
        path, {{"계정", "가나"}, {"계정2", "다라"}, {"계정3", "마바"}},
        {{"가나", "검", 3, "무기"}, {"가나", "포션", 10, "소모"}, {"다라", "포션", 4, "소모"}});
    return read(path, error);
}

int envOr(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

} // namespace

class CrashSafety : public QObject {
    Q_OBJECT
private slots:
    void killedAtRandom();
    void fileAloneAfterKill_data();
    void fileAloneAfterKill();
    void killedWhileStarting_data();
    void killedWhileStarting();
};

void CrashSafety::killedAtRandom() {
    const int kills = envOr("VESK_CRASH_KILLS", 200);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    const QString journalPath = dir.filePath("journal");
    QString error;
    Model expected = seeded(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const int runSeed = envOr("VESK_CRASH_SEED", int(QRandomGenerator::global()->generate() >> 1));
    // Printed first, so that a run cut short by a hang or a crash can be repeated too.
    std::printf("crash safety: seed %d (VESK_CRASH_SEED=%d repeats it)\n", runSeed, runSeed);
    std::fflush(stdout);
    QRandomGenerator random{quint32(runSeed)};
    int committed = 0, inFlight = 0, inFlightDone = 0, undoneAfterKill = 0, undosRun = 0;
    ModelHistory history;
    QStringList violations;
    QElapsedTimer clock;
    clock.start();
    for (int k = 1; k <= kills; ++k) {
        const quint32 seed = random.generate();
        const auto violation = [&](const QString& what) {
            violations << QStringLiteral("kill %1 (child seed %2): %3").arg(k).arg(seed).arg(what);
        };
        QFile::remove(journalPath); // a child killed before it opens one leaves none
        QProcess child;
        child.start(QStringLiteral(CRASH_CHILD), {path, journalPath, QString::number(seed)});
        if (!child.waitForStarted(10000))
            QFAIL("crash_child does not start");
        // One kill in five may land in the start-up, the rest while actions run.
        if (k % 5 != 0 && !child.waitForReadyRead(20000))
            violation("never ready: " + child.readAllStandardError());
        child.waitForFinished(int(random.bounded(k % 5 == 0 ? 150u : 250u)));
        if (child.state() == QProcess::NotRunning)
            violation(QStringLiteral("ended by itself, status %1: ").arg(child.exitCode()) +
                      child.readAllStandardError());
        child.kill();
        child.waitForFinished();

        const Journal journal = readJournal(journalPath);
        if (!journal.error.isEmpty())
            violation("journal: " + journal.error);
        for (const QString& r : journal.refused)
            violation("refused: " + r);
        {
            Running program(path);
            if (!program.started || !program.boxes.shown().empty())
                violation("the program does not start: " + program.boxes.texts().join(" / "));
        }
        if (const QString verdict = integrity(path); verdict != "ok")
            violation("integrity_check: " + verdict);

        for (const CrashAction& a : journal.done) {
            expected = history.apply(expected, a);
            undosRun += a.kind == CrashAction::Undo || a.kind == CrashAction::Redo;
        }
        const Model actual = read(path, &error);
        if (!error.isEmpty())
            violation(error);
        committed += int(journal.done.size());
        if (journal.inFlight) {
            ++inFlight;
            ModelHistory withHistory = history;
            const Model withIt = withHistory.apply(expected, *journal.inFlight);
            if (actual == withIt) {
                ++inFlightDone;
                ++committed;
                expected = withIt;
                history = withHistory;
            }
        }
        if (actual.totals() != expected.totals())
            violation("item totals: " + describe(actual) + " | expected " + describe(expected));
        else if (actual != expected)
            violation("an action in part: " + describe(actual) + " | expected " +
                      describe(expected) + " | in flight " +
                      (journal.inFlight ? journal.inFlight->toLine() : QString("none")));
        expected = actual; // go on from what is there

        // The newest step, undone, gives back the store before it; redone, the store now.
        if (history.canUndo()) {
            Running program(path);
            QAction* undo =
                program.started ? program.window().findChild<QAction*>("mUndo") : nullptr;
            if (!undo || !undo->isEnabled()) {
                violation("nothing to undo after the kill");
            } else {
                undo->trigger();
                if (const Model m = read(path, &error); m != history.undo.last())
                    violation("undo after the kill: " + describe(m) + " | expected " +
                              describe(history.undo.last()));
                program.window().findChild<QAction*>("mRedo")->trigger();
                if (const Model m = read(path, &error); m != actual)
                    violation("redo after the kill: " + describe(m) + " | expected " +
                              describe(actual));
                ++undoneAfterKill;
            }
            if (!program.boxes.shown().empty())
                violation("undo after the kill: " + program.boxes.texts().join(" / "));
        }
    }
    std::printf(
        "crash safety: seed %d, kills %d, actions committed %d, in flight at a kill %d (%d "
        "of them found done), undo or redo among them %d, undone and redone after a kill %d, "
        "violations %d, %.1f s\n",
        runSeed, kills, committed, inFlight, inFlightDone, undosRun, undoneAfterKill,
        int(violations.size()), clock.elapsed() / 1000.0);
    for (const QString& v : violations)
        std::printf("  %s\n", qPrintable(v));
    std::fflush(stdout);
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join("\n")));
    QVERIFY(committed > kills); // the kills fell among actions, not only in start-ups
    QVERIFY(inFlight > 0);
    QVERIFY(undosRun > 0);
}

void CrashSafety::fileAloneAfterKill_data() {
    QTest::addColumn<bool>("besideDeleted"); // the -wal and -shm, while the program runs
    // clang-format off
    QTest::newRow("the file copied alone after a kill") << false;
    QTest::newRow("the -wal and -shm deleted while it runs") << true;
    // clang-format on
}

// The program is killed while it runs actions; then the store file is copied on its own. The
// copy holds every action done, whatever was deleted beside the file meanwhile. A kill inside a
// commit leaves a -journal that the next start plays back, so those rounds copy nothing.
void CrashSafety::fileAloneAfterKill() {
    QFETCH(bool, besideDeleted);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    const QString alone = dir.filePath("alone.mdb");
    const QString journalPath = dir.filePath("journal");
    QString error;
    Model expected = seeded(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    ModelHistory history;
    QStringList violations;
    int copied = 0, done = 0;
    for (int k = 1; k <= 40 && copied < 4; ++k) {
        QFile::remove(journalPath);
        QProcess child;
        child.start(QStringLiteral(CRASH_CHILD), {path, journalPath, QString::number(k)});
        QVERIFY(child.waitForStarted(10000));
        QVERIFY2(child.waitForReadyRead(20000), child.readAllStandardError().constData());
        child.waitForFinished(150);
        if (besideDeleted) {
            QFile::remove(path + "-wal");
            QFile::remove(path + "-shm");
        }
        child.waitForFinished(150);
        QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
        child.kill();
        child.waitForFinished();

        const Journal journal = readJournal(journalPath);
        QVERIFY2(journal.error.isEmpty(), qPrintable(journal.error));
        for (const CrashAction& a : journal.done)
            expected = history.apply(expected, a);
        done += int(journal.done.size());
        ModelHistory withHistory = history;
        const std::optional<Model> withIt =
            journal.inFlight ? std::optional(withHistory.apply(expected, *journal.inFlight))
                             : std::nullopt;
        const auto violation = [&](const QString& what) {
            violations << QStringLiteral("kill %1: %2").arg(k).arg(what);
        };
        if (!QFileInfo::exists(path + "-journal")) {
            ++copied;
            QFile::remove(alone);
            QVERIFY(QFile::copy(path, alone));
            if (const QString verdict = integrity(alone); verdict != "ok")
                violation("the copy: integrity_check: " + verdict);
            const Model inCopy = read(alone, &error);
            if (inCopy != expected && (!withIt || inCopy != *withIt))
                violation("the copy: " + describe(inCopy) + " | expected " + describe(expected));
        }
        {
            Running program(path);
            if (!program.started || !program.boxes.shown().empty())
                violation("the program does not start: " + program.boxes.texts().join(" / "));
        }
        const Model actual = read(path, &error);
        if (withIt && actual == *withIt) {
            expected = *withIt;
            history = withHistory;
        }
        if (actual != expected)
            violation("the store: " + describe(actual) + " | expected " + describe(expected));
        expected = actual;
    }
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join("\n")));
    QVERIFY(copied >= 4);
    QVERIFY(done > 0);
}

namespace {

const QString kFixture = QStringLiteral(VESK_FIXTURES "/legacy-jet4.mdb");

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool startsFine(const QString& text) {
    return text.contains(QStringLiteral("Access 파일을 이 프로그램의 형식으로 변환했습니다")) ||
           text.contains(QStringLiteral("변환을 마쳤습니다"));
}

// Runs crash_child --start on the store; true when it was killed.
bool killedStart(const QString& path, const QString& kill, QString* out) {
    QProcess child;
    child.start(QStringLiteral(CRASH_CHILD), {QStringLiteral("--start"), path, kill});
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        *out = QStringLiteral("hung");
        return true;
    }
    *out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    return child.exitStatus() == QProcess::CrashExit;
}

} // namespace

void CrashSafety::killedWhileStarting_data() {
    QTest::addColumn<bool>("legacy"); // the store's place holds the Access file, else nothing
    QTest::addColumn<QStringList>("steps");
    // clang-format off
    QTest::newRow("first-start creation") << false << QStringList{"create: schema written", "create: before the rename", "create: renamed"};
    QTest::newRow("legacy conversion") << true << QStringList{"convert: committed", "convert: original renamed", "convert: renamed"};
    // clang-format on
}

// A start killed while it creates the store or converts the legacy file, at each named step and
// at each write, sync, truncation or deletion SQLite makes. The next start must show the
// created or converted store, or ask again, never refuse; the Access file stays byte for byte
// as it was, and no scratch file is left.
void CrashSafety::killedWhileStarting() {
    QFETCH(bool, legacy);
    QFETCH(QStringList, steps);
    if (legacy && !QFile::exists(kFixture))
        QFAIL("the legacy fixtures are missing from tests/fixtures");
    if (legacy && !store::legacy::canConvert())
        QSKIP("no libmdb in this build");
    const QByteArray original = legacy ? fileBytes(kFixture) : QByteArray();
    const auto prepare = [&](const QTemporaryDir& dir) {
        const QString path = dir.filePath("Vesk_ACCESS.mdb");
        if (legacy) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(original) != original.size())
                qFatal("cannot copy the fixture");
        }
        return path;
    };
    QStringList expected; // the store as a whole start leaves it
    int calls = 0;
    {
        QTemporaryDir dir;
        const QString path = prepare(dir);
        QString out;
        if (killedStart(path, QStringLiteral("count"), &out) || !out.startsWith("calls "))
            QFAIL(qPrintable("a start without a kill failed: " + out));
        calls = out.mid(6).toInt();
        expected = snapshot(path);
    }
    QStringList kills;
    for (const QString& step : steps)
        kills << QStringLiteral("step:") + step;
    for (int i = 0; i < calls; ++i)
        kills << QStringLiteral("io:%1").arg(i);

    QStringList violations;
    int killed = 0, askedAgain = 0;
    for (const QString& kill : kills) {
        const auto violation = [&](const QString& what) { violations << kill + ": " + what; };
        QTemporaryDir dir;
        const QString path = prepare(dir);
        QString out;
        if (killedStart(path, kill, &out))
            ++killed;
        else
            violation("not killed: " + out);
        {
            MessageBox::Script boxes;
            boxes.otherwise(MessageBox::Yes);
            app::Session session;
            if (app::start(session, path) != app::Started)
                violation("the next start refuses: " + boxes.texts().join(" / "));
            bool asked = false;
            for (const auto& box : boxes.shown()) {
                if (box.kind == MessageBox::Kind::Question)
                    asked = true;
                else if (!startsFine(box.text))
                    violation("the next start says: " + box.text);
            }
            askedAgain += asked;
        }
        if (const QStringList now = snapshot(path); now != expected)
            violation("the store: " + now.join(", ") + " | expected " + expected.join(", "));
        const QStringList names = filesIn(dir.path());
        if (legacy) {
            const QStringList originals = names.filter(".access-original-");
            if (originals.size() != 1 || fileBytes(dir.filePath(originals[0])) != original)
                violation("the Access file is not kept as it was: " + names.join(", "));
        }
        for (const QString& name : names)
            if (name.contains(".creating-") || name.contains(".converting-") ||
                name.endsWith("-journal"))
                violation("left behind: " + name);
    }
    std::printf("crash safety: %s, kills %d (at %d named steps and %lld SQLite calls), asked "
                "again %d, violations %d\n",
                QTest::currentDataTag(), killed, int(steps.size()), qlonglong(calls), askedAgain,
                int(violations.size()));
    for (const QString& v : violations)
        std::printf("  %s\n", qPrintable(v));
    std::fflush(stdout);
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join("\n")));
}

QTEST_MAIN(CrashSafety)
#include "crash_safety.moc"
