#include "app/private_folder.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "support/program_env.h"
#include "toolkit/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

// The one-window rule below the window: which folders may hold its locks and sockets, and who
// gets an answer. POSIX: file modes, sockets as files, the program run with its boxes answered.

using toolkit::MessageBox;

namespace {

// As the program, with every box answered No (OK) and written to stdout.
int runProgram(char* program, char* path) {
    MessageBox::Script boxes;
    boxes.otherwise(MessageBox::No);
    char db[] = "--db";
    char* args[] = {program, db, path, nullptr};
    const int rc = app::run(3, args);
    for (const auto& shown : boxes.shown())
        std::printf("%s\n", shown.text.toUtf8().toBase64().constData());
    return rc;
}

struct Outcome {
    int status = -1; // -1: still running after a while, or crashed
    QStringList boxes;
};

// The event loop turns while the child runs: this process may be the one it talks to.
Outcome runOn(ProgramEnvironment& env, const QString& path) {
    QProcess p;
    p.setProcessEnvironment(env.environment());
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run-program"), path});
    Outcome o;
    if (!p.waitForStarted())
        return o;
    for (int i = 0; i < 300 && p.state() != QProcess::NotRunning; ++i)
        QTest::qWait(100);
    if (p.state() != QProcess::NotRunning) {
        p.kill(); // a window came up, or it waits for ever
        p.waitForFinished();
        return o;
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return o;
    o.status = p.exitCode();
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            o.boxes << QString::fromUtf8(QByteArray::fromBase64(line));
    return o;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void folders_data();
    void folders();
    void startWithoutPrivateFolder_data();
    void startWithoutPrivateFolder();
    void linkHandsOver_data();
    void linkHandsOver();
    void squattedSocketIsNoHandover();
    void onlyAProvenRequestIsAnswered();
    void killedOwnersSocketIsRemovedAtStart();
};

void TestSingleInstance::folders_data() {
    QTest::addColumn<int>("mode");     // -1: a plain file there
    QTest::addColumn<bool>("foreign"); // owned by another user
    QTest::addColumn<QString>("problem");
    // clang-format off
    QTest::newRow("only the user's") << 0700 << false << "";
    QTest::newRow("readable by all") << 0755 << false << "";
    QTest::newRow("writable by its group") << 0770 << false << "다른 사용자도 쓸 수 있는 폴더";
    QTest::newRow("writable by all") << 0777 << false << "다른 사용자도 쓸 수 있는 폴더";
    QTest::newRow("shared temporary folder") << 01777 << false << "다른 사용자도 쓸 수 있는 폴더";
    QTest::newRow("another user's") << 0700 << true << "다른 사용자의 폴더";
    QTest::newRow("a file") << -1 << false << "폴더가 아닙니다";
    // clang-format on
}

void TestSingleInstance::folders() {
    QFETCH(int, mode);
    QFETCH(bool, foreign);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath("runtime");
    if (mode < 0) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkdir(path));
        QCOMPARE(::chmod(QFile::encodeName(path), mode_t(mode)), 0);
    }
    // Another owner is simulated by asking for someone else than the folder's owner.
    const uint owner = app::currentUserId() + (foreign ? 1 : 0);
    const QString why = app::folderProblem(path, owner);
    QVERIFY2(problem.isEmpty() ? why.isEmpty() : why.contains(problem), qPrintable(why));
}

void TestSingleInstance::startWithoutPrivateFolder_data() {
    QTest::addColumn<QString>("runtime"); // "own", "writable by all", "unset", "unset, squatted"
    QTest::addColumn<QString>("box");
    // A start on a missing store: once the rule is checked it asks whether to make the store.
    const QString checked = "데이터 파일이 없습니다";
    const QString unchecked = "이미 실행 중인지 확인할 수 없습니다";
    // clang-format off
    QTest::newRow("a runtime folder of its own") << "own" << checked;
    QTest::newRow("a runtime folder writable by all") << "writable by all" << unchecked;
    QTest::newRow("no XDG_RUNTIME_DIR: Qt's folder in the temporary folder") << "unset" << checked;
    QTest::newRow("no XDG_RUNTIME_DIR, Qt's folder taken by others") << "unset, squatted" << unchecked;
    // clang-format on
}

// Never a shared folder in place of the user's own, silently.
void TestSingleInstance::startWithoutPrivateFolder() {
    QFETCH(QString, runtime);
    QFETCH(QString, box);
    ProgramEnvironment env(QCoreApplication::applicationFilePath());
    QTemporaryDir temp; // the temporary folder the program sees
    QCOMPARE(::chmod(QFile::encodeName(temp.path()), 01777), 0);
    env.environment().insert("TMPDIR", temp.path());
    const QString squat = temp.filePath("world");
    if (runtime == "writable by all") {
        QVERIFY(QDir().mkdir(squat));
        QCOMPARE(::chmod(QFile::encodeName(squat), 0777), 0);
        env.environment().insert("XDG_RUNTIME_DIR", squat);
    } else if (runtime.startsWith("unset")) {
        env.environment().remove("XDG_RUNTIME_DIR");
        if (runtime.endsWith("squatted")) {
            // The name Qt gives it, made first by someone else who lets all write there.
            QFile mine(temp.filePath("probe"));
            QVERIFY(mine.open(QIODevice::WriteOnly));
            const QString name = temp.filePath("runtime-" + QFileInfo(mine).owner());
            QVERIFY(QDir().mkdir(name));
            QCOMPARE(::chmod(QFile::encodeName(name), 0777), 0);
        }
    }
    const QString store = QDir(env.folder()).filePath("missing/Vesk_ACCESS.mdb");
    const Outcome o = runOn(env, store);
    QCOMPARE(o.status, int(app::NoStore));
    QVERIFY2(!o.boxes.isEmpty() && o.boxes[0].contains(box), qPrintable(o.boxes.join(" / ")));
    // Nothing of the rule's in a folder others can write.
    if (runtime == "writable by all")
        QCOMPARE(QDir(squat).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
    for (const QString& name : QDir(temp.path()).entryList(QDir::Files | QDir::System))
        QVERIFY2(name == "probe", qPrintable(name));
}

void TestSingleInstance::linkHandsOver_data() {
    QTest::addColumn<bool>("hard");
    // clang-format off
    QTest::newRow("a hard link") << true;
    QTest::newRow("a symbolic link") << false;
    // clang-format on
}

// Two programs on one file by two names would each keep a write-ahead log of their own.
void TestSingleInstance::linkHandsOver() {
    QFETCH(bool, hard);
    ProgramEnvironment env(QStringLiteral(VESK_PROGRAM));
    const QString path = env.newStore("a");
    const QString other = QFileInfo(path).absolutePath() + "/link.mdb";
    if (hard)
        QCOMPARE(::link(QFile::encodeName(path), QFile::encodeName(other)), 0);
    else
        QVERIFY(QFile::link(path, other));
    QProcess first, second;
    env.start(first, {"--db", path});
    QVERIFY(waitUntilListening(path, first));
    env.start(second, {"--db", other});
    QVERIFY2(second.waitForFinished(20000), "the second start opened a window of its own");
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    stop(first);
}

// Something else answers where the owner listens, as another user could where everyone may
// make a socket: the second start must not take its word and end as if handed over.
void TestSingleInstance::squattedSocketIsNoHandover() {
    ProgramEnvironment env(QStringLiteral(VESK_PROGRAM));
    const QString path = env.newStore("a");
    QProcess owner;
    env.start(owner, {"--db", path});
    QVERIFY(waitUntilListening(path, owner));
    QLocalServer impostor;
    const QString name = app::SingleInstance::serverNameFor(path);
    QLocalServer::removeServer(name);
    QVERIFY(impostor.listen(name));
    connect(&impostor, &QLocalServer::newConnection, &impostor, [&impostor] {
        while (QLocalSocket* s = impostor.nextPendingConnection())
            s->write("ok\n"); // yes, before anything is asked
    });
    const Outcome o = runOn(env, path);
    QCOMPARE(o.status, int(app::StoreUnusable));
    QVERIFY2(!o.boxes.isEmpty() && o.boxes[0].contains("응답하지 않습니다"),
             qPrintable(o.boxes.join(" / ")));
    QCOMPARE(owner.state(), QProcess::Running);
    stop(owner);
}

// A request that does not prove it comes from this user's program raises nothing.
void TestSingleInstance::onlyAProvenRequestIsAnswered() {
    TempRuntime runtime;
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    app::SingleInstance owner(path);
    QCOMPARE(owner.claim(), app::SingleInstance::Claim::Owner);
    QSignalSpy raised(&owner, &app::SingleInstance::raised);
    for (const QByteArray& request : {QByteArray("raise\n"), QByteArray("raise 00 00\n")}) {
        QLocalSocket s;
        s.connectToServer(app::SingleInstance::serverNameFor(path));
        QVERIFY(s.waitForConnected(1000));
        s.write(request);
        QTRY_COMPARE(s.state(), QLocalSocket::UnconnectedState);
        const QByteArray said = s.readAll();
        QVERIFY2(!said.contains("ok"), said.constData());
    }
    QCOMPARE(raised.count(), 0);
}

// Each killed program leaves a socket file; the next start on any store removes it.
void TestSingleInstance::killedOwnersSocketIsRemovedAtStart() {
    ProgramEnvironment env(QStringLiteral(VESK_PROGRAM));
    const QString a = env.newStore("a");
    const QString b = env.newStore("b");
    QProcess killed, next;
    env.start(killed, {"--db", a});
    QVERIFY(waitUntilListening(a, killed));
    stop(killed);
    const QString left = app::SingleInstance::serverNameFor(a);
    QVERIFY(QFileInfo::exists(left));

    env.start(next, {"--db", b});
    QVERIFY(waitUntilListening(b, next));
    QVERIFY2(!QFileInfo::exists(left), qPrintable(left));
    stop(next);
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--run-program") == 0)
        return runProgram(argv[0], argv[2]);
    QApplication app(argc, argv);
    TestSingleInstance t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_single_instance.moc"
