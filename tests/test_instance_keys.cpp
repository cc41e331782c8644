#include "app/instance_key.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// Which spellings of a path the one-window rule takes for one data file.

class TestInstanceKeys : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
};

void TestInstanceKeys::keys_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameFile");       // by the system's identity of the file
    QTest::addColumn<bool>("samePath");       // by its canonical path, case kept (POSIX)
    QTest::addColumn<bool>("samePathFolded"); // by its canonical path, case folded
    // One file in two cases where the file system ignores case; two names elsewhere.
    const bool ignoresCase = app::platformPathCase() == Qt::CaseInsensitive;
    // Present: a.mdb, a copy of it, the folder Store; on POSIX a hard and a symbolic link.
    // clang-format off
#ifdef Q_OS_UNIX
    QTest::newRow("a hard link") << "a.mdb" << "link.mdb" << true << false << false;
    QTest::newRow("a symbolic link") << "a.mdb" << "symlink.mdb" << true << true << true;
#endif
    QTest::newRow("another spelling") << "a.mdb" << "Store/../a.mdb" << true << true << true;
    QTest::newRow("the file, in another case") << "a.mdb" << "A.MDB" << ignoresCase << false << true;
    QTest::newRow("a copy") << "a.mdb" << "copy.mdb" << false << false << false;
    QTest::newRow("case, no file yet") << "Vesk_ACCESS.mdb" << "vesk_access.MDB" << false << false << true;
    QTest::newRow("case of the folder") << "Store/Vesk_ACCESS.mdb" << "store/Vesk_ACCESS.mdb" << false << false << true;
    QTest::newRow("Korean folder, case") << "사용자/Vesk.mdb" << "사용자/VESK.mdb" << false << false << true;
    QTest::newRow("two names") << "Vesk_ACCESS.mdb" << "Vesk_ACCESS2.mdb" << false << false << false;
    // clang-format on
}

void TestInstanceKeys::keys() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, sameFile);
    QFETCH(bool, samePath);
    QFETCH(bool, samePathFolded);
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mdb");
    QFile f(a);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("store");
    f.close();
#ifdef Q_OS_UNIX
    QCOMPARE(::link(QFile::encodeName(a), QFile::encodeName(dir.filePath("link.mdb"))), 0);
    QVERIFY(QFile::link(a, dir.filePath("symlink.mdb")));
#endif
    QVERIFY(QFile::copy(a, dir.filePath("copy.mdb")));
    QVERIFY(QDir(dir.path()).mkdir("Store"));
    const QString p = dir.filePath(first), q = dir.filePath(second);

    const QString id = app::identityKey(p);
    QCOMPARE(!id.isEmpty() && id == app::identityKey(q), sameFile);
    // Where case is ignored, which case a canonical path keeps is the system's choice.
    if (app::platformPathCase() == Qt::CaseSensitive)
        QCOMPARE(app::pathKey(p, Qt::CaseSensitive) == app::pathKey(q, Qt::CaseSensitive),
                 samePath);
    QCOMPARE(app::pathKey(p, Qt::CaseInsensitive) == app::pathKey(q, Qt::CaseInsensitive),
             samePathFolded);
    // What a start goes by: the identity when the file is there, else the path.
    const bool samePathHere =
        app::platformPathCase() == Qt::CaseInsensitive ? samePathFolded : samePath;
    QCOMPARE(app::instanceKeys(p).first() == app::instanceKeys(q).first(),
             sameFile || (id.isEmpty() && samePathHere));
}

QTEST_GUILESS_MAIN(TestInstanceKeys)
#include "test_instance_keys.moc"
