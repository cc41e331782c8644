/*
 * Runs the program's file paths through folders and file names made of Korean text. One test
 * starts a session on a missing file, lets it be created and opens it again; another converts an
 * Access fixture in place; the third carries rows from one store to another through two CSV files.
 * Each works in its own temporary directory, under the nested folder that koreanFolder() makes, so
 * nothing passes from one test to the next.
 */
#include "store/csv_files.h"
#include "store/legacy_import.h"
#include "store/schema.h"
#include "support/ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A Korean user name in the path, as under C:\Users\김철수 or /home/김철수: every path the
// program takes to a file must keep it.

using toolkit::MessageBox;

namespace {

const QString kUser = QStringLiteral("김철수");

// The folders below the user name are Korean too, and the last has a space in it. mkpath() creates
// the missing parents as well. The folder goes when dir does, so dir must outlive its use.
QString koreanFolder(const QTemporaryDir& dir) {
    const QString folder = dir.filePath(kUser + QStringLiteral("/문서/아이템 관리"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class TestKoreanPaths : public QObject {
    Q_OBJECT
private slots:
    void storeCreatedOpenedAndReopened();
    void legacyFileConvertedInPlace();
    void csvExportedAndImported();
};

void TestKoreanPaths::storeCreatedOpenedAndReopened() {
    QTemporaryDir dir;
    const QString path = QDir(koreanFolder(dir)).filePath("Vesk_ACCESS.mdb");
    {
        // This block closes the first session and ends its script before the second start, so what
        // is read later comes from the file and not from a session still open.
        MessageBox::Script boxes;
        boxes.then(MessageBox::Yes); // create the missing file
        app::Session session;
        QCOMPARE(app::start(session, path), int(app::Started));
        QVERIFY(boxes.unexpected().isEmpty());
        QVERIFY(
            session.inventory.insertCharacter({"계정", "붉은 여우", "마을", "넷마블", ""}).ok());
        QCOMPARE(session.db.path(), path);
    }
    // The file lies where it was asked for, under the Korean names, and nowhere else.
    QVERIFY(QFile::exists(path));
    // A misread name would leave a second folder here, or one that differs from kUser, even if the
    // program could still find its own file again.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{kUser});

    // No answers are queued: a box at this start would mean that the existing file was not found
    // or not accepted.
    MessageBox::Script boxes;
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::Started));
    QVERIFY(boxes.shown().empty());
    QCOMPARE(ui::entries(ui::find<QComboBox>(session.window.get(), "CmbCName")),
             QStringList{"붉은 여우"});
}

void TestKoreanPaths::legacyFileConvertedInPlace() {
    const QString fixture = QStringLiteral(VESK_FIXTURES "/legacy-jet4.mdb");
    if (!QFile::exists(fixture))
        QFAIL("the legacy fixtures are missing from tests/fixtures");
    QTemporaryDir dir;
    const QString path = QDir(koreanFolder(dir)).filePath("Vesk_ACCESS.mdb");
    QVERIFY(QFile::copy(fixture, path));
    // Tested before the skip below, so that recognising the file under a Korean path is checked in
    // builds without libmdb as well.
    QVERIFY(store::legacy::isAccessFile(path));
    if (!store::legacy::canConvert())
        QSKIP("this build has no libmdb");
    const auto result = store::legacy::convertInPlace(path);
    QVERIFY2(result.ok(), qPrintable(result.status.engineText()));
    QVERIFY(result.value.characters > 0);
    // The original must stay in the same Korean folder, not merely exist somewhere.
    QCOMPARE(QFileInfo(result.value.originalPath).absolutePath(), QFileInfo(path).absolutePath());
    QVERIFY(QFile::exists(result.value.originalPath));
    store::Database db;
    QVERIFY(store::openStore(db, path).ok());
}

void TestKoreanPaths::csvExportedAndImported() {
    QTemporaryDir dir;
    const QString folder = koreanFolder(dir);
    TempStore from;
    from.addCharacter("계정", "붉은 여우");
    from.addItem("붉은 여우", "붉은 물약", 12, "물약");
    const QString characters = QDir(folder).filePath("캐릭터 목록.csv");
    const QString holdings = QDir(folder).filePath("보유 아이템.csv");
    QVERIFY(store::exportCsv(from.inventory(), store::CsvKind::Characters, characters).ok());
    QVERIFY(store::exportCsv(from.inventory(), store::CsvKind::Holdings, holdings).ok());
    QVERIFY(QFile::exists(characters) && QFile::exists(holdings));

    // A second, separate store: the character and the totals compared below can have come only
    // through the CSV files.
    TempStore to;
    const auto plan = store::planImport(to.inventory(), {characters, holdings});
    QVERIFY(plan.ok());
    // A plan can be read without error and still not be ready. The problem list is tested for
    // emptiness first because front() on an empty list is undefined.
    QVERIFY2(plan.value.ready(), plan.value.problems.empty()
                                     ? "nothing to import"
                                     : qPrintable(plan.value.problems.front().file + ": " +
                                                  plan.value.problems.front().detail));
    QVERIFY(to.inventory().importRows(plan.value.rows).ok());
    QCOMPARE(to.scalar("SELECT 캐릭명 FROM 캐릭정보T"), QString("붉은 여우"));
    QCOMPARE(to.totals(), from.totals());
}

QTEST_MAIN(TestKoreanPaths)
#include "test_korean_paths.moc"
