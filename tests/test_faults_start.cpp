/*
 * Builds a store that is damaged, missing, read-only or locked, starts this same executable again
 * on it, and checks the exit status, the message boxes and the file's bytes afterwards. main has
 * two roles: with --run-program it hands over to runProgram, which runs the application and prints
 * its box texts; otherwise it runs the tests. runOn joins the two, passing the scripted answers to
 * the child and decoding its output into an Outcome. The argument order and the printed line
 * format are shared by runOn, main and runProgram, so they must change together.
 */
#include "test_faults_support.h"

#include "support/temp_runtime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

// A data file the program cannot use at start: the whole program, main() as it is, runs in a
// process of its own and must end with a clear message, a non-zero status and the file as it was.

using toolkit::MessageBox;

namespace {

// Run as the program: app::run with its boxes answered as asked and written to stdout.
int runProgram(int argc, char** argv) {
    MessageBox::Script boxes;
    // Answers are queued in order before the program starts: "no,ok" would queue No, then Ok. Any
    // word other than "no" or "yes" counts as Ok.
    for (const QByteArray& a : QByteArray(argv[2]).split(','))
        if (!a.isEmpty())
            boxes.then(a == "no" ? MessageBox::No : a == "yes" ? MessageBox::Yes : MessageBox::Ok);
    // Drops the flag and the answers, so app::run sees only the program name, --db and the path,
    // which is the count of 3 passed below.
    char* args[] = {argv[0], argv[3], argv[4], nullptr};
    const int rc = app::run(3, args);
    // Base64 keeps a message with line breaks on one output line, and its alphabet has no space,
    // so no encoded text can look like the "unexpected " prefix.
    for (const auto& shown : boxes.shown())
        std::printf("%s\n", shown.text.toUtf8().toBase64().constData());
    for (const QString& text : boxes.unexpected())
        std::printf("unexpected %s\n", text.toUtf8().toBase64().constData());
    (void)argc;
    return rc;
}

struct Outcome {
    // Stays -1 when the child hangs or crashes; a normal exit on Linux gives 0 to 255, so the two
    // cannot be confused.
    int status = -1;
    QStringList boxes, unexpected;
};

Outcome runOn(const QString& path, const QString& answers) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--run-program"), answers, QStringLiteral("--db"), path});
    Outcome o;
    if (!p.waitForFinished(30000)) {
        p.kill(); // the window came up: nothing refused the file
        p.waitForFinished();
        return o;
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return o;
    o.status = p.exitCode();
    // The output ends with a line break, so the split leaves an empty last piece, which is skipped
    // rather than counted as a box.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("unexpected "))
            o.unexpected << QString::fromUtf8(QByteArray::fromBase64(line.mid(11)));
        else if (!line.isEmpty())
            o.boxes << QString::fromUtf8(QByteArray::fromBase64(line));
    }
    return o;
}

void sql(const QString& path, const char* text) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    if (sqlite3_exec(db, text, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s: %s", text, sqlite3_errmsg(db));
    sqlite3_close(db);
}

// ReadWrite without Truncate keeps the rest of the file, so only the bytes from the given offset
// change.
void overwrite(const QString& path, qint64 at, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at) || f.write(bytes) != bytes.size())
        qFatal("cannot overwrite %s", qPrintable(path));
}

// The names in the folder, to see that nothing was made beside the file either.
QStringList folder(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestFaultsStart : public QObject {
    Q_OBJECT
private slots:
    void unusableFile_data();
    void unusableFile();
    void lockedFile();
};

// The number of comma-separated answers is also the number of boxes the test expects.
void TestFaultsStart::unusableFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("answers"); // to the boxes, in order
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("cause"); // a piece of the last message
    // clang-format off
    QTest::newRow("missing, not created") << "missing" << "no" << int(app::NoStore) << "데이터 파일이 없습니다";
    QTest::newRow("empty, not created") << "empty" << "no" << int(app::NoStore) << "비어 있습니다(0바이트)";
    QTest::newRow("not a database") << "text" << "ok" << int(app::StoreUnusable) << "데이터베이스 파일이 아닙니다";
    QTest::newRow("corrupt") << "corrupt" << "ok" << int(app::StoreUnusable) << "손상되었거나";
    QTest::newRow("index page damaged") << "deep index" << "ok" << int(app::StoreUnusable) << "손상되었거나";
    QTest::newRow("table missing") << "no item table" << "ok" << int(app::StoreUnusable) << "'아이템T' 표가 없습니다";
    QTest::newRow("column missing") << "no note column" << "ok" << int(app::StoreUnusable) << "'캐릭정보T' 표에 '기타' 열이 없습니다";
    QTest::newRow("newer format") << "schema format 5" << "ok" << int(app::StoreUnusable) << "이 프로그램이 읽을 수 없는 형식입니다";
    QTest::newRow("read-only") << "read-only" << "ok" << int(app::StoreUnusable) << "읽기 전용";
    QTest::newRow("a folder") << "folder" << "ok" << int(app::StoreUnusable) << "파일이 아닌 폴더가 있습니다";
    // clang-format on
}

void TestFaultsStart::unusableFile() {
    QFETCH(QString, file);
    QFETCH(QString, answers);
    QFETCH(int, status);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    const auto store = [&] { seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}}); };
    if (file == "empty") {
        QFile(path).open(QIODevice::WriteOnly);
    } else if (file == "text") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("가나|검|1\n다라|포션|5\n");
    } else if (file == "corrupt") {
        store();
        // The header of the item table's root page.
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT rootpage, (SELECT page_size FROM pragma_page_size) "
                           "FROM sqlite_master WHERE name = '아이템T'",
                           -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        // SQLite numbers pages from 1, so root page 3 with 4096-byte pages would start at byte
        // 8192.
        const qint64 at = (sqlite3_column_int64(st, 0) - 1) * sqlite3_column_int64(st, 1);
        sqlite3_finalize(st);
        sqlite3_close(db);
        // The first byte of a b-tree page is its type, and 0xff is not a valid one.
        overwrite(path, at, QByteArray(8, '\xff'));
    } else if (file == "deep index") {
        seedDeepIndexStore(path);
        QVERIFY(damageDeepIndex(path));
    } else if (file == "no item table") {
        store();
        sql(path, "DROP TABLE 아이템T");
    } else if (file == "no note column") {
        store();
        sql(path, "ALTER TABLE 캐릭정보T DROP COLUMN 기타");
    } else if (file == "schema format 5") {
        store();
        // Bytes 44 to 47 of the SQLite header hold the schema format, big-endian, and 4 is the
        // highest defined. The length is given because the literal starts with a zero byte, which
        // would otherwise end it at once.
        overwrite(path, 44, QByteArray("\0\0\0\5", 4));
    } else if (file == "read-only") {
        // Root can write whatever the permission bits say, so under root the immutable flag stands
        // in for them.
        store();
        if (geteuid() != 0)
            QFile::setPermissions(path, QFileDevice::ReadOwner);
        else if (!setImmutable(path, true))
            QSKIP("root, and the immutable flag cannot be set here");
    } else if (file == "folder") {
        QVERIFY(QDir().mkdir(path));
    }
    // Taken after the damage is done, so only changes made by the child count.
    const QStringList names = folder(dir.path());
    const QByteArray bytes = fileBytes(path);

    // The immutable flag comes off before the checks, since a failed check returns early and the
    // temporary folder could not then delete the file.
    const Outcome o = runOn(path, answers);
    if (file == "read-only")
        setImmutable(path, false);

    QCOMPARE(o.status, status);
    QVERIFY2(o.unexpected.isEmpty(), qPrintable(o.unexpected.join(" / ")));
    // Also guards the calls to last() below, which need a non-empty list.
    QCOMPARE(o.boxes.size(), answers.split(',').size());
    QVERIFY2(o.boxes.last().contains(cause), qPrintable(o.boxes.last()));
    QVERIFY2(o.boxes.last().contains(QDir::toNativeSeparators(path)), qPrintable(o.boxes.last()));
    QCOMPARE(folder(dir.path()), names);
    QCOMPARE(fileBytes(path), bytes);
}

// Another program in the middle of writing the file: the start waits once, then says so.
void TestFaultsStart::lockedFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    // Read before the holder opens the file: closing any descriptor of a file drops the process's
    // POSIX locks on it, so reading it later could release the holder's lock.
    const QByteArray bytes = fileBytes(path);
    sqlite3* holder = nullptr;
    sqlite3_open(path.toUtf8().constData(), &holder);
    QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    const Outcome o = runOn(path, "ok");
    // Closing rolls back the open transaction, which wrote nothing.
    sqlite3_close(holder);

    QCOMPARE(o.status, int(app::StoreUnusable));
    QVERIFY2(o.unexpected.isEmpty(), qPrintable(o.unexpected.join(" / ")));
    QCOMPARE(o.boxes.size(), 1);
    QVERIFY2(o.boxes[0].contains("다른 프로그램이 데이터 파일을 사용하고 있습니다"),
             qPrintable(o.boxes[0]));
    QCOMPARE(fileBytes(path), bytes);
}

int main(int argc, char** argv) {
    // Five arguments: program name, flag, answers, --db and path. This branch returns before a
    // QCoreApplication is made here.
    if (argc == 5 && qstrcmp(argv[1], "--run-program") == 0)
        return runProgram(argc, argv);
    // runOn needs this object for applicationFilePath().
    QCoreApplication app(argc, argv);
    // The starts it runs keep their locks and sockets there.
    TempRuntime runtime;
    TestFaultsStart t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_faults_start.moc"
