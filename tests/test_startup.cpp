/*
 * Checks what the main window holds right after start, and how start deals with its store file.
 * Most tests build a MainFixture, put rows into its store, call start() and then read combos and
 * grids through the ui helpers; seeding comes first, so that the first fill already sees the rows.
 * The missing and unusable file tests call app::start on a path of their own with scripted message
 * box answers, and the last test only parses argument lists. No state passes from one test to
 * another.
 */
#include "support/ui.h"

#include "store/schema.h"
#include "toolkit/twips.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

using toolkit::MessageBox;

// Qt Test runs the private slots and pairs a slot with the one of the same name plus _data, which
// supplies its rows. There are no fields: each test makes its own fixture or session.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void tabOrderAndFocus();
    void emptyStore();
    void characterPickerExclusions();
    void sharedItemsListing();
    void refillsNeverRepeatAndKeepTexts();
    void missingFileAsksToCreate_data();
    void missingFileAsksToCreate();
    void unusableFileEndsWithMessage();
    void dbOption();
};

void TestStartup::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");
    // The name goes in twice, as the row's tag and as its first column, so a failing row says
    // which widget it was. The values must follow the order of the addColumn calls.
    auto row = [](const char* n, const char* c, int l, int t, int w, int h, const char* text) {
        QTest::newRow(n) << QString(n) << QString(c) << QRect(l, t, w, h) << QString(text);
    };
    // clang-format off
    row("CmbCName", "client", 120, 120, 2775, 300, "캐릭명 선택");
    row("TxtCName", "client", 120, 600, 2055, 270, "계정명");
    row("TxtCSite", "client", 2280, 600, 615, 270, "넷/다");
    row("TxtLocation", "client", 120, 960, 2055, 270, "캐릭 위치");
    row("CmbItem", "client", 1440, 1320, 2055, 300, "입력할 아이템 명");
    row("FGItem", "client", 120, 1800, 3375, 12495, "");
    row("CmdInsert", "client", 2920, 480, 615, 735, "입력");
    // Positions count from the parent in the second column, not from the frame a widget appears
    // in. This grid is a child of client at 12720, which is 120 twips inside the left edge of
    // Frame4 at 12600.
    row("FGCName", "client", 12720, 840, 6135, 13335, "");
    row("CmdCnameInsert", "client", 14400, 360, 1300, 375, "계정추가");
    row("CmdCnameDel", "client", 17520, 360, 1300, 375, "계정삭제");
    row("FGAllItem", "client", 3675, 4320, 3420, 9855, "");
    row("CmbAllitem", "client", 5040, 3960, 2055, 300, "");
    row("FGDisItem", "client", 7245, 360, 5250, 13815, "");
    row("Frame1", "client", 3600, 120, 3495, 3375, "아이템 수량 수정 및 이동");
    row("Label4", "Frame1", 120, 405, 855, 255, "현재 수량");
    row("txtmodCount", "Frame1", 1200, 360, 975, 270, "수량");
    row("txtmodItem", "Frame1", 120, 1080, 2055, 270, "수정할 아이템 명");
    row("CmditemMod", "Frame1", 2400, 480, 975, 375, "수정");
    row("CmditemDel", "Frame1", 2400, 960, 975, 375, "삭제");
    row("CmbmoveCname", "Frame1", 120, 2160, 2055, 300, "이동할 캐릭터 명");
    row("txtmoveItem", "Frame1", 120, 2520, 2055, 270, "이동할 아이템 명");
    row("txtmoveCount", "Frame1", 120, 2880, 1215, 375, "이동할 수량");
    row("CmditemMove", "Frame1", 2400, 2400, 975, 375, "이동");
    row("Frame2", "client", 3600, 3720, 3560, 10575, "보유 아이템 검색");
    row("Frame3", "client", 7200, 120, 5355, 14175, "중복아이템 전체목록");
    row("Frame4", "client", 12600, 120, 6375, 14175, "계정 관리");
    row("Label1", "Frame4", 240, 480, 1575, 255, "전체 캐릭터 목록");
    // A true child of its frame: 120, 240 inside Frame2 at 3600, 3720 comes to 3720, 3960 in
    // client, level with the top of CmbAllitem, whose parent is client.
    row("CmbAllItemBun", "Frame2", 120, 240, 1335, 300, "분류 선택");
    row("CmbFGitemBun", "client", 120, 1320, 1335, 300, "분류 선택");
    row("CmdmodItemBun", "Frame1", 120, 720, 1335, 300, "분류 선택");
    row("CmdCnameMod", "Frame4", 3360, 240, 1300, 375, "계정수정");
    row("txtinsertCount", "client", 2280, 960, 615, 270, "수량");
    // clang-format on
}

void TestStartup::layout() {
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    MainFixture f;
    f.start();
    auto* w = f.get<QWidget>(qPrintable(name));
    QCOMPARE(w->parentWidget()->objectName(), container);
    // The table stays in twips and is converted here, so it holds no pixel figures.
    QCOMPARE(w->geometry(),
             toolkit::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    // Stays empty for a widget of none of these classes, which is how the grids match the empty
    // text in their rows.
    QString shown;
    if (auto* c = qobject_cast<QComboBox*>(w))
        shown = c->currentText();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        shown = e->text();
    else if (auto* b = qobject_cast<QPushButton*>(w))
        shown = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        shown = g->title();
    else if (auto* l = qobject_cast<QLabel*>(w))
        shown = l->text();
    QCOMPARE(shown, text);
    // Grids are exempt, and so is a widget whose expected text is empty, such as CmbAllitem.
    if (!qobject_cast<toolkit::Grid*>(w))
        QVERIFY(!w->accessibleName().isEmpty() || text.isEmpty());
}

void TestStartup::tabOrderAndFocus() {
    MainFixture f;
    f.start();
    QVERIFY(f.window->windowTitle().endsWith("v2.0"));
    // Focus may arrive only after the window system has activated the window, so this polls.
    QTRY_COMPARE(ui::focused(), (QWidget*)f.combo("CmbCName"));
    const QStringList& order = kMainTabOrder;
    for (int i = 1; i < order.size(); ++i) {
        QWidget* from = f.get<QWidget>(qPrintable(order[i - 1]));
        QWidget* next = from->nextInFocusChain();
        // The focus chain is a ring through every widget, including those Tab never stops at.
        // Skipped are widgets that take no focus, ones that hand it to a proxy (as the editor
        // inside an editable combo does), ones outside the window, and unnamed or Qt-internal
        // ones.
        while (next->focusPolicy() == Qt::NoFocus || next->focusProxy() ||
               !f.window->isAncestorOf(next) || next->objectName().isEmpty() ||
               next->objectName().startsWith("qt_"))
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), order[i]);
    }
    const QMenu* file = f.window->findChild<QMenu*>("mFile");
    QVERIFY(file);
    // Shown as "File", the ampersand marking F for Alt+F; later entries follow a separator.
    QCOMPARE(file->title(), QString("&File"));
    // Must hold before the entries are indexed below.
    QVERIFY(file->actions().size() > 2);
    QVERIFY(file->actions()[2]->isSeparator());
    QCOMPARE(file->actions()[0]->text(), QString("계정초기화"));
    QCOMPARE(file->actions()[1]->text(), QString("아이템초기화"));
}

void TestStartup::emptyStore() {
    MainFixture f;
    f.start();
    QCOMPARE(f.grid("FGCName")->rows(), 0);
    QCOMPARE(f.grid("FGDisItem")->rows(), 0);
    QCOMPARE(f.grid("FGItem")->rows(), 2);
    QCOMPARE(f.grid("FGAllItem")->rows(), 2);
    QCOMPARE(f.grid("FGItem")->cols(), 4);
    QCOMPARE(f.grid("FGCName")->cols(), 6);
    QCOMPARE(f.grid("FGDisItem")->cols(), 4);
    QCOMPARE(f.grid("FGAllItem")->cols(), 3);
    QCOMPARE(ui::entries(f.combo("CmbAllItemBun")), QStringList{"ALL"});
    // Only the lists are empty. The edit text is separate: CmbCName still shows the prompt that
    // the layout test expects.
    for (const char* name :
         {"CmbCName", "CmbmoveCname", "CmbAllitem", "CmbItem", "CmbFGitemBun", "CmdmodItemBun"})
        QVERIFY2(ui::entries(f.combo(name)).isEmpty(), name);
    QCOMPARE(f.combo("CmbAllitem")->currentText(), QString());
    QCOMPARE(f.state.SelItemID, 0);
    QCOMPARE(f.state.SelCnameID, 0);
    QVERIFY(f.boxes.shown().empty());
}

void TestStartup::characterPickerExclusions() {
    MainFixture f;
    f.store.addCharacter("a", "다캐릭", "", "", "");
    f.store.addCharacter("a", "가캐릭", "", "", "없음");
    f.store.addCharacter("a", "나캐릭", "", "", "군렙지원용");
    f.store.addCharacter("a", "라캐릭", "", "", "없음 아님");
    f.store.addCharacter("a", "마캐릭", "", "", "");
    f.store.addCharacter("a", "마캐릭", "", "", "없음"); // one row of the name is enough
    // A NULL note needs its own row: in SQL a plain inequality against NULL is not true, and would
    // drop this character from the picker.
    f.store.exec("INSERT INTO 캐릭정보T (캐릭명, 기타) VALUES ('바캐릭', NULL)");
    f.start();
    // A name is left out when one of its notes is exactly one of the two excluded texts; "없음 아님"
    // merely begins with one and stays.
    QCOMPARE(ui::entries(f.combo("CmbCName")), (QStringList{"다캐릭", "라캐릭", "바캐릭"}));
    // The move picker excludes nobody and lists a name once per row, hence 마캐릭 twice.
    QCOMPARE(ui::entries(f.combo("CmbmoveCname")),
             (QStringList{"가캐릭", "나캐릭", "다캐릭", "라캐릭", "마캐릭", "마캐릭", "바캐릭"}));
    QCOMPARE(f.grid("FGCName")->rows(), 7);
    // Rows count from 0, so this is the second character added. Sorted by name, as the pickers
    // are, it would be row 0.
    QCOMPARE(f.grid("FGCName")->textMatrix(1, 2), QString("가캐릭"));
    QCOMPARE(f.grid("FGCName")->textMatrix(1, 5), QString("없음"));
}

void TestStartup::sharedItemsListing() {
    MainFixture f;
    // 검: 5 and 0 — one positive holding only, not listed.
    f.store.addItem("가", "검", 5, "무기");
    f.store.addItem("나", "검", 0, "무기");
    // 포션: 5, 3 and 0 — all three listed, the 0 too.
    f.store.addItem("가", "포션", 5, "소모");
    f.store.addItem("나", "포션", 3, "소모");
    f.store.addItem("다", "포션", 0, "소모");
    // 방패: twice by one character.
    f.store.addItem("가", "방패", 1, "방어");
    f.store.addItem("가", "방패", 2, "방어");
    // 활: a negative and a positive — not listed.
    f.store.addItem("가", "활", -4, "무기");
    f.store.addItem("나", "활", 9, "무기");
    f.start();
    // Two positive rows of an item are enough, even from one character. The order is by item and
    // then character, not as seeded: 포션 went in before 방패.
    QCOMPARE(ui::rows(f.grid("FGDisItem")),
             (QStringList{"방패|가|1|방어", "방패|가|2|방어", "포션|가|5|소모", "포션|나|3|소모",
                          "포션|다|0|소모"}));
}

void TestStartup::refillsNeverRepeatAndKeepTexts() {
    MainFixture f;
    f.store.addCharacter("a", "가", "", "", "");
    f.store.addItem("가", "검", 1, "무기");
    f.store.addItem("가", "포션", 1, "소모");
    f.start();
    ui::type(f.combo("CmbCName"), "가");
    // Matches no entry of the list, so it survives a refill only if the text itself is kept, not
    // an index.
    ui::type(f.combo("CmbItem"), "새 아이템");
    ui::type(f.combo("CmbFGitemBun"), "직접 입력");
    // start() has filled the lists once already, so a refill that appended without clearing would
    // show duplicates.
    for (int i = 0; i < 2; ++i) {
        f.window->ReqCname();
        f.window->DisItem();
        f.window->Allitem();
        f.window->ItemBun();
    }
    QCOMPARE(ui::entries(f.combo("CmbCName")), QStringList{"가"});
    QCOMPARE(ui::entries(f.combo("CmbmoveCname")), QStringList{"가"});
    QCOMPARE(ui::entries(f.combo("CmbItem")), (QStringList{"검", "포션"}));
    QCOMPARE(ui::entries(f.combo("CmbAllitem")), (QStringList{"검", "포션"}));
    QCOMPARE(ui::entries(f.combo("CmbAllItemBun")), (QStringList{"ALL", "무기", "소모"}));
    QCOMPARE(ui::entries(f.combo("CmdmodItemBun")), (QStringList{"무기", "소모"}));
    QCOMPARE(f.combo("CmbCName")->currentText(), QString("가"));
    QCOMPARE(f.combo("CmbItem")->currentText(), QString("새 아이템"));
    QCOMPARE(f.combo("CmbFGitemBun")->currentText(), QString("직접 입력"));
    // Each item has a single holding, so none is shared.
    QCOMPARE(f.grid("FGDisItem")->rows(), 0);
}

void TestStartup::missingFileAsksToCreate_data() {
    QTest::addColumn<bool>("yes");
    // clang-format off
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
    // clang-format on
}

void TestStartup::missingFileAsksToCreate() {
    QFETCH(bool, yes);
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so answering yes has to create it as well as the file.
    const QString path = dir.filePath("sub/Vesk_ACCESS.mdb");
    MessageBox::Script boxes;
    // Queued beforehand, because the question comes up inside app::start.
    boxes.then(yes ? MessageBox::Yes : MessageBox::No);
    app::Session session;
    const int rc = app::start(session, path);
    QCOMPARE(boxes.shown().size(), size_t(1));
    QCOMPARE(boxes.shown()[0].kind, MessageBox::Kind::Question);
    QVERIFY(boxes.shown()[0].text.contains("Vesk_ACCESS.mdb"));
    QCOMPARE(rc, yes ? int(app::Started) : int(app::NoStore));
    // Answering no must leave no file behind.
    QCOMPARE(QFile::exists(path), yes);
    QCOMPARE(bool(session.window), yes);
    if (yes)
        QVERIFY(store::checkSchema(session.db).ok());
}

void TestStartup::unusableFileEndsWithMessage() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    {
        // The inner block closes the file, so all 3000 bytes are on disk before start opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
    }
    MessageBox::Script boxes;
    boxes.then(MessageBox::Ok);
    app::Session session;
    QCOMPARE(app::start(session, path), int(app::StoreUnusable));
    QVERIFY(boxes.unexpected().isEmpty());
    QVERIFY(boxes.shown()[0].text.contains(QDir::toNativeSeparators(path)));
    QVERIFY(boxes.shown()[0].text.contains("데이터베이스 파일이 아닙니다"));
    QVERIFY(!session.window);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Refusing the file must not alter it: the same bytes are read back.
    QCOMPARE(f.readAll(), QByteArray(3000, 'x'));
}

void TestStartup::dbOption() {
    QString path, error;
    // The first element is the program's own name and is not taken as an argument.
    QVERIFY(app::storePathFromArguments({"Vesk_Item", "--db", "/x/y.mdb"}, &path, &error));
    QCOMPARE(path, QString("/x/y.mdb"));
    // The same variable still holds /x/y.mdb, so the default path has to overwrite it.
    QVERIFY(app::storePathFromArguments({"Vesk_Item"}, &path, &error));
    QVERIFY(path.endsWith("Vesk_ACCESS.mdb"));
    QVERIFY(!app::storePathFromArguments({"Vesk_Item", "--frobnicate"}, &path, &error));
    QVERIFY(!app::storePathFromArguments({"Vesk_Item", "stray"}, &path, &error));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
