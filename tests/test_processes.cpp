#include "app/instance_key.h"
#include "app/private_folder.h"
#include "app/single_instance.h"
#include "support/program_env.h"
#include "version.h"

#include <QApplication>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// The program itself, started as a user would, offscreen: its command line, and one running
// program per data file.

namespace {

class Environment : public ProgramEnvironment {
public:
    Environment() : ProgramEnvironment(QStringLiteral(VESK_PROGRAM)) {}
};

// The program writes its text in the system's code page, with the platform's line ends; a
// text that code page cannot spell comes out as it spells it.
QString readText(const QByteArray& bytes) {
    QString text = QStringDecoder(QStringConverter::System)(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

QString asWritten(const QString& text) {
    return QStringDecoder(QStringConverter::System)(QStringEncoder(QStringConverter::System)(text));
}

} // namespace

class TestProcesses : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void secondStartOnOneStoreHandsOver();
    void runningWindowIsBroughtToTheFront();
    void twoStoresRunSideBySide();
    void crashedOwnerDoesNotBlock_data();
    void crashedOwnerDoesNotBlock();
};

void TestProcesses::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QStringList>("err");
    const QStringList usage = {"사용법: Vesk_Item", "--db", "--help", "--version",
                               "Vesk_ACCESS.mdb"};
    const QStringList none;
    // clang-format off
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage + QStringList{"사용자 데이터 폴더"} << none;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << none;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringList{"Vesk_Item " VESK_VERSION "\n"} << none;
    QTest::newRow("-v") << QStringList{"-v"} << 0 << QStringList{"Vesk_Item " VESK_VERSION "\n"} << none;
    QTest::newRow("--help after --db") << QStringList{"--db", "x.mdb", "--help"} << 0 << usage << none;
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << none << usage + QStringList{"--frobnicate"};
    QTest::newRow("unknown with --version") << QStringList{"--version", "--frobnicate"} << 2 << none << QStringList{"--frobnicate", "사용법"};
    QTest::newRow("stray argument") << QStringList{"stray.mdb"} << 2 << none << QStringList{"stray.mdb", "사용법"};
    QTest::newRow("--db without a path") << QStringList{"--db"} << 2 << none << QStringList{"--db", "사용법"};
    // clang-format on
}

void TestProcesses::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    Environment env;
    QProcess p;
    env.start(p, args);
    // Ending by itself shows that no window came up to wait for the user.
    QVERIFY2(p.waitForFinished(20000), "the program is still running");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    const QString stdOut = readText(p.readAllStandardOutput());
    const QString stdErr = readText(p.readAllStandardError());
    for (const QString& want : out)
        QVERIFY2(stdOut.contains(asWritten(want)), qPrintable(want + " not in:\n" + stdOut));
    for (const QString& want : err)
        QVERIFY2(stdErr.contains(asWritten(want)), qPrintable(want + " not in:\n" + stdErr));
    if (out.isEmpty())
        QCOMPARE(stdOut, QString());
    // Nothing was made: not the default data file, nor its folder.
    QVERIFY(!QDir(env.folder() + "/data").exists());
}

void TestProcesses::secondStartOnOneStoreHandsOver() {
    Environment env;
    const QString path = env.newStore("a");
    QProcess first, second;
    env.start(first, {"--db", path});
    QVERIFY(waitUntilListening(path, first));
    // The same file by another spelling of its path.
    const QString other = QFileInfo(path).absolutePath() + "/../a/./Vesk_ACCESS.mdb";
    env.start(second, {"--db", other});
    QVERIFY2(second.waitForFinished(20000), "the second start opened a window of its own");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    stop(first);
}

void TestProcesses::runningWindowIsBroughtToTheFront() {
    Environment env;
    const QString path = env.newStore("a");
    // This process owns the store, with a window that is minimised and not active.
    app::SingleInstance owner(path);
    QCOMPARE(owner.claim(), app::SingleInstance::Claim::Owner);
    QWidget window;
    window.setWindowTitle("owner");
    window.showMinimized();
    owner.setWindow(&window);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QSignalSpy raised(&owner, &app::SingleInstance::raised);

    QProcess second;
    env.start(second, {"--db", path});
    // The answer comes from this event loop: wait with it running.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(raised.count(), 1);
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

void TestProcesses::twoStoresRunSideBySide() {
    Environment env;
    const QString a = env.newStore("a");
    const QString b = env.newStore("b");
    QProcess first, second;
    env.start(first, {"--db", a});
    QVERIFY(waitUntilListening(a, first));
    env.start(second, {"--db", b});
    QVERIFY(waitUntilListening(b, second));
    QCOMPARE(first.state(), QProcess::Running);
    stop(first);
    stop(second);
}

void TestProcesses::crashedOwnerDoesNotBlock_data() {
    QTest::addColumn<bool>("idTaken");
    // clang-format off
    QTest::newRow("killed") << false;
    // Wine gives process ids again: a lock must not trust one.
    QTest::newRow("killed, its process id now another copy's") << true;
    // clang-format on
}

void TestProcesses::crashedOwnerDoesNotBlock() {
    QFETCH(bool, idTaken);
    Environment env;
    const QString path = env.newStore("a");
    QProcess crashed, other;
    env.start(crashed, {"--db", path});
    QVERIFY(waitUntilListening(path, crashed));
    stop(crashed); // killed: its lock files stay behind
    const QStringList keys = app::instanceKeys(path);
    // The folder the program finds, as this process finds it: on Windows not the runtime one.
    const QString folder = app::privateFolder().path;
    for (const QString& key : keys)
        QVERIFY(QFile::exists(folder + "/" + key + ".lock"));
    if (idTaken) {
        const QString b = env.newStore("b");
        env.start(other, {"--db", b});
        QVERIFY(waitUntilListening(b, other));
        // What a lock file naming its owner by process id would say of the living copy.
        for (const QString& key : keys) {
            QFile f(folder + "/" + key + ".lock");
            QVERIFY(f.open(QIODevice::ReadWrite));
            QList<QByteArray> lines = f.readAll().split('\n');
            lines[0] = QByteArray::number(other.processId());
            QVERIFY(f.resize(0));
            f.write(lines.join('\n'));
        }
    }

    QProcess next;
    env.start(next, {"--db", path});
    QVERIFY2(waitUntilListening(path, next), "the next start did not take the store over");
    stop(next);
    if (idTaken)
        stop(other);
}

QTEST_MAIN(TestProcesses)
#include "test_processes.moc"
