/*
 * Runs the program's start-up on a fresh copy of a legacy file and checks its result code, its
 * message boxes and the bytes left on disk. Each case queues its answers in a MessageBox::Script
 * before app::start, since start-up asks its questions inside that call. The cases split by build:
 * init() lets a case run only where store::legacy::canConvert() suits it. Refusal and a missing
 * converter must leave no window and an unchanged file, while a conversion must give a window that
 * agrees with session.db.
 */
#include "store/legacy_import.h"
#include "support/ui.h"

#include <QCryptographicHash>
#include <QFile>

// Start-up on a legacy Access file: the question, the conversion, and the window on the result.

using toolkit::MessageBox;

namespace {

const QString kFixture = QStringLiteral(VESK_FIXTURES "/legacy-jet4.mdb");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a new file in dir, so start-up works on a copy and the fixture stays as it was. The file
// is closed on return, which puts its bytes on disk before app::start opens it.
QString copyFixture(const QTemporaryDir& dir) {
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    QFile f(path);
    // readAll() gives an empty array when it cannot open the fixture, so a write of 0 bytes counts
    // as failure too. qFatal ends the run, because QFAIL cannot return from a function with a
    // result.
    if (!f.open(QIODevice::WriteOnly) || f.write(readAll(kFixture)) <= 0)
        qFatal("cannot copy the fixture");
    return path;
}

} // namespace

class TestLegacyStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void declinedEndsWithTheFileAsItWas();
    void convertedStoreServesTheWindow();
    void withoutLibmdbTheUserIsTold();
};

void TestLegacyStartup::init() {
    if (!QFile::exists(kFixture))
        QFAIL("the legacy fixtures are missing from tests/fixtures");
    // A build without libmdb has a case of its own (scripts/test.sh makes one).
    const bool without = qstrcmp(QTest::currentTestFunction(), "withoutLibmdbTheUserIsTold") == 0;
    // Equal values mean the wrong build for this case. Without libmdb canConvert() is false: the
    // case for that build has without == true and runs, the others compare false with false and
    // are skipped.
    if (store::legacy::canConvert() == without)
        QSKIP(without ? "this build has libmdb" : "this build has no libmdb");
}

void TestLegacyStartup::withoutLibmdbTheUserIsTold() {
    QTemporaryDir dir;
    const QString path = copyFixture(dir);
    MessageBox::Script boxes;
    boxes.then(MessageBox::Ok);
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::StoreUnusable));
    QVERIFY(boxes.unexpected().isEmpty());
    QCOMPARE(boxes.shown().size(), size_t(1));
    const QString text = boxes.shown()[0].text;
    QVERIFY2(text.contains("예전 Access 형식입니다") &&
                 text.contains("이 빌드는 Access 파일을 변환할 수 없습니다") &&
                 text.contains("libmdb") && text.contains("파일은 바뀌지 않았습니다"),
             qPrintable(text));
    QVERIFY(!session.window);
    QCOMPARE(readAll(path), readAll(kFixture));
}

void TestLegacyStartup::declinedEndsWithTheFileAsItWas() {
    QTemporaryDir dir;
    const QString path = copyFixture(dir);
    MessageBox::Script boxes;
    boxes.then(MessageBox::No);
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::NoStore));
    QVERIFY(boxes.unexpected().isEmpty());
    QVERIFY(!session.window);
    QCOMPARE(readAll(path), readAll(kFixture));
}

void TestLegacyStartup::convertedStoreServesTheWindow() {
    QTemporaryDir dir;
    const QString path = copyFixture(dir);
    MessageBox::Script boxes;
    // Two boxes are expected, in this order: the first is answered Yes, the second Ok.
    boxes.then(MessageBox::Yes).then(MessageBox::Ok);
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::Started));
    QVERIFY2(boxes.unexpected().isEmpty(), qPrintable(boxes.unexpected().join(" / ")));
    QVERIFY(session.window);
    FrmMain& w = *session.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    auto* picker = ui::find<QComboBox>(&w, "CmbCName");
    QVERIFY(!ui::entries(picker).isEmpty());
    const QString name = ui::entries(picker).first();
    ui::pick(picker, name);
    auto* holdings = ui::find<toolkit::Grid>(&w, "FGItem");
    store::Database& db = session.db;
    store::Query count = db.query("SELECT count(*) FROM 아이템T WHERE 캐릭명 = ?");
    count.with(name);
    QVERIFY(count->next());
    QCOMPARE(holdings->rows(), int(count->int64(0)));

    store::Query max = db.query("SELECT max(ID) FROM 아이템T");
    QVERIFY(max->next());
    // Taken before the insert, so that the new row can be shown to get an ID above those of the
    // converted rows.
    const qint64 largest = max->int64(0);
    ui::type(ui::find<QComboBox>(&w, "CmbItem"), "새 아이템");
    ui::type(ui::find<QComboBox>(&w, "CmbFGitemBun"), "기타");
    ui::type(ui::find<QLineEdit>(&w, "txtinsertCount"), "3");
    ui::click(ui::find<QWidget>(&w, "CmdInsert"));
    QVERIFY(boxes.unexpected().isEmpty());
    store::Query added = db.query("SELECT ID FROM 아이템T WHERE 아이템 = '새 아이템'");
    QVERIFY(added->next());
    QVERIFY(added->int64(0) > largest);
    // The count query is not stepped again, so it still gives the number from before the insert,
    // and the grid must show one row more.
    QCOMPARE(holdings->rows(), int(count->int64(0)) + 1);
}

QTEST_MAIN(TestLegacyStartup)
#include "test_legacy_startup.moc"
