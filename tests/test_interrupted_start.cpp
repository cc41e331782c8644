#include "test_faults_support.h"

#include "store/legacy_import.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Starts after a start that was killed: while it created the store, or converted a legacy
// Access file. Each leaves files as a kill at that point does; the next start must show the
// store or ask again, never refuse, and leave no scratch files behind.

using toolkit::MessageBox;

namespace {

const QString kFixture = QStringLiteral(VESK_FIXTURES "/legacy-jet4.mdb");

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList folder(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A conversion done whole, then taken back to the moment between its two renames: the
// original under its kept name, the converted file under the scratch name of the same tag.
struct Converted {
    QString original, scratch;
};
Converted stopBetweenRenames(const QString& path) {
    writeFile(path, fileBytes(kFixture));
    const auto r = store::legacy::convertInPlace(path);
    if (!r.ok())
        qFatal("the fixture does not convert");
    const QString name = QFileInfo(r.value.originalPath).fileName();
    const QString tag = name.mid(name.indexOf("access-original-") + 16).chopped(4);
    const QString scratch = path + ".converting-" + tag + ".tmp";
    QFile::rename(path, scratch);
    return {r.value.originalPath, scratch};
}

} // namespace

class TestInterruptedStart : public QObject {
    Q_OBJECT
private slots:
    void killedWhileCreating_data();
    void killedWhileCreating();
    void creationFailsWhereNoFileWas();
    void conversionKilledBetweenRenames();
    void conversionBetweenRenamesNotWhole();
    void scratchOfEarlierConversionsRemoved();
};

void TestInterruptedStart::killedWhileCreating_data() {
    QTest::addColumn<QStringList>("left"); // beside the store's place, besides the store itself
    QTest::addColumn<bool>("emptyStore");  // a file of no bytes at the store's place
    // clang-format off
    QTest::newRow("empty file and its journal") << QStringList{"-journal"} << true;
    QTest::newRow("empty file alone") << QStringList{} << true;
    QTest::newRow("a scratch file and its journal") << QStringList{".creating-1f.tmp", ".creating-1f.tmp-journal"} << false;
    // clang-format on
}

void TestInterruptedStart::killedWhileCreating() {
    QFETCH(QStringList, left);
    QFETCH(bool, emptyStore);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    if (emptyStore)
        writeFile(path, {});
    for (const QString& suffix : left)
        writeFile(path + suffix, QByteArray(512, 'j'));

    MessageBox::Script boxes;
    boxes.then(MessageBox::Yes);
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::Started));
    QVERIFY2(boxes.unexpected().isEmpty(), qPrintable(boxes.unexpected().join(" / ")));
    QCOMPARE(boxes.shown().size(), size_t(1));
    QVERIFY2(
        boxes.texts()[0].contains(emptyStore ? "비어 있습니다(0바이트)" : "데이터 파일이 없습니다"),
        qPrintable(boxes.texts()[0]));
    QVERIFY(session.window);
    session.window.reset();
    session.db.close();
    QCOMPARE(folder(dir.path()), QStringList{"Vesk_ACCESS.mdb"});
    QCOMPARE(snapshot(path), QStringList{});
}

// A first start that cannot write its folder: no file was there, so none is said unchanged.
void TestInterruptedStart::creationFailsWhereNoFileWas() {
    QTemporaryDir dir;
    const QString folderPath = dir.filePath("sub");
    QVERIFY(QDir().mkdir(folderPath));
    const QString path = folderPath + "/Vesk_ACCESS.mdb";
    if (!setImmutable(folderPath, true))
        QSKIP("the immutable flag cannot be set here");
    MessageBox::Script boxes;
    boxes.then(MessageBox::Yes).then(MessageBox::Ok);
    app::Session session;
    const int rc = app::start(session, path);
    setImmutable(folderPath, false);
    QCOMPARE(rc, int(app::NoStore));
    QVERIFY2(boxes.unexpected().isEmpty(), qPrintable(boxes.unexpected().join(" / ")));
    QVERIFY(boxes.texts().last().contains("새 데이터 파일을 만들지 못했습니다"));
    QVERIFY2(!boxes.texts().last().contains("파일은 바뀌지 않았습니다"),
             qPrintable(boxes.texts().last()));
    QCOMPARE(folder(folderPath), QStringList{});
}

void TestInterruptedStart::conversionKilledBetweenRenames() {
    if (!store::legacy::canConvert())
        QSKIP("this build has no libmdb");
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    const Converted c = stopBetweenRenames(path);
    const QStringList converted = snapshot(c.scratch);

    MessageBox::Script boxes;
    boxes.then(MessageBox::Ok);
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::Started));
    QVERIFY2(boxes.unexpected().isEmpty(), qPrintable(boxes.unexpected().join(" / ")));
    QVERIFY2(boxes.texts()[0].contains("변환을 마쳤습니다"), qPrintable(boxes.texts()[0]));
    QVERIFY(boxes.texts()[0].contains(QDir::toNativeSeparators(c.original)));
    session.window.reset();
    session.db.close();
    QCOMPARE(snapshot(path), converted);
    QCOMPARE(fileBytes(c.original), fileBytes(kFixture));
    QCOMPARE(folder(dir.path()),
             (QStringList{"Vesk_ACCESS.mdb", QFileInfo(c.original).fileName()}));
}

// The converted file is not whole (a journal lies beside it): the original gets its name back
// and the conversion is offered again.
void TestInterruptedStart::conversionBetweenRenamesNotWhole() {
    if (!store::legacy::canConvert())
        QSKIP("this build has no libmdb");
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    const Converted c = stopBetweenRenames(path);
    writeFile(c.scratch + "-journal", QByteArray(512, 'j'));

    MessageBox::Script boxes;
    boxes.then(MessageBox::No);
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::NoStore));
    QVERIFY2(boxes.unexpected().isEmpty(), qPrintable(boxes.unexpected().join(" / ")));
    QCOMPARE(boxes.shown().size(), size_t(1));
    QVERIFY2(boxes.texts()[0].contains("예전 Access 형식입니다"), qPrintable(boxes.texts()[0]));
    QCOMPARE(fileBytes(path), fileBytes(kFixture));
    QCOMPARE(folder(dir.path()), QStringList{"Vesk_ACCESS.mdb"});
}

// Attempts killed before they renamed anything leave their scratch files; the next conversion
// removes them.
void TestInterruptedStart::scratchOfEarlierConversionsRemoved() {
    if (!store::legacy::canConvert())
        QSKIP("this build has no libmdb");
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    writeFile(path, fileBytes(kFixture));
    for (const char* old : {".converting-20250101-000000.tmp",
                            ".converting-20250101-000000.tmp-journal", ".converting-5a3c.tmp"})
        writeFile(path + old, QByteArray(512, 's'));

    MessageBox::Script boxes;
    boxes.then(MessageBox::Yes).then(MessageBox::Ok);
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::Started));
    QVERIFY2(boxes.unexpected().isEmpty(), qPrintable(boxes.unexpected().join(" / ")));
    const QStringList names = folder(dir.path());
    QCOMPARE(names.size(), 2);
    QVERIFY2(names.filter(".converting-").isEmpty(), qPrintable(names.join(", ")));
}

QTEST_MAIN(TestInterruptedStart)
#include "test_interrupted_start.moc"
