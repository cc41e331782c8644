/*
 * Drives the character editor by clicking and typing in the main window and the editor, then
 * checks three results: the rows in the store, the lists in the main window, and the mode and
 * selected ID in f->state. Each test starts from a fresh fixture with two seeded rows and calls
 * f->start() itself, so a test can change the table before or after the main window starts. open()
 * clicks a command and returns the editor the window then reports, and leave() clicks a button and
 * waits until the window reports none. The file-level helpers turn fields and table rows into
 * strings in one shared column order, so that typed, shown and stored texts compare directly.
 */
#include "editor/frm_cname.h"
#include "support/ui.h"
#include "toolkit/twips.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

// The character editor, driven through its own controls and those of the main window.

using toolkit::MessageBox;

namespace {

// The order matches the columns in storedRow() and allRows(), so index i means the same field in
// typed texts, shown texts and stored rows. Reordering one of them breaks the comparisons.
const char* const kFields[] = {"txtCnameCName", "txtCnameName", "txtCnameLoc", "txtCnameServer",
                               "txtCnameEtc"};
// The exact entries expected, in order. The first is also the text an editor opened for adding
// starts with. The server of the seeded row gana is deliberately not among them.
const QStringList kServers = {"넷마블", "다음"};

// Looks each name up as a plain QWidget first, because the server field is a combo box and the
// others are line edits. The result has five texts in kFields order.
QStringList fields(QWidget* e) {
    QStringList out;
    for (const char* name : kFields) {
        if (auto* combo = qobject_cast<QComboBox*>(ui::find<QWidget>(e, name)))
            out << combo->currentText();
        else
            out << ui::find<QLineEdit>(e, name)->text();
    }
    return out;
}

// Takes at most five texts, since the index runs straight into kFields. With a shorter list the
// remaining fields keep what they show.
void typeFields(QWidget* e, const QStringList& texts) {
    for (int i = 0; i < texts.size(); ++i) {
        if (auto* combo = qobject_cast<QComboBox*>(ui::find<QWidget>(e, kFields[i])))
            ui::type(combo, texts[i]);
        else
            ui::type(ui::find<QLineEdit>(e, kFields[i]), texts[i]);
    }
}

QStringList servers(QWidget* e) {
    return ui::entries(ui::find<QComboBox>(e, "txtCnameServer"));
}

// A row as SQLite quotes it: '' for the empty text, NULL for Null.
QString quoted(const QStringList& texts) {
    // Doubles each apostrophe as SQL does, so o'neil becomes 'o''neil'. It never yields NULL, so
    // comparing with it also proves that an empty field was stored as '' and not as Null.
    QStringList q;
    for (QString t : texts)
        q << "'" + t.replace("'", "''") + "'";
    return q.join('|');
}

// quote() keeps Null apart from the empty text, and it is needed for the joining too: in SQLite,
// || with a Null operand would turn the whole row into Null. The seeded row dara reads
// '계정2'|'다라'|'던전'|'다음'|''.
QString storedRow(TempStore& s, qint64 id) {
    return s.scalar(QString("SELECT quote(계정명)||'|'||quote(캐릭명)||'|'||quote(위치)||'|'||"
                            "quote(서버)||'|'||quote(기타) FROM 캐릭정보T WHERE ID = %1")
                        .arg(id));
}

// A snapshot of the table in one string, IDs included, for tests that must prove nothing was
// written. The inner query sorts by ID so that two snapshots of the same rows compare equal.
QString allRows(TempStore& s) {
    return s.scalar("SELECT group_concat(r, ';') FROM (SELECT quote(ID)||'|'||quote(계정명)||'|'||"
                    "quote(캐릭명)||'|'||quote(위치)||'|'||quote(서버)||'|'||quote(기타) AS r "
                    "FROM 캐릭정보T ORDER BY ID)");
}

// Searches the application's top-level windows instead of asking the main window, so it also
// counts an editor that the main window no longer reports, or a second one beside it.
int visibleEditors() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->objectName() == "FrmCname" && w->isVisible();
    return n;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the matching _data slot, with init()
// and cleanup() around each of those runs. No row of the store therefore carries over from one
// data row to the next.
class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void windowAndKeyboard();
    void addModeIdAtLoad_data();
    void addModeIdAtLoad();
    void addStoresTheTexts_data();
    void addStoresTheTexts();
    void modifyShowsAndStoresTheRow();
    void modifyOfAMissingRow_data();
    void modifyOfAMissingRow();
    void serverListOnEveryOpening();
    void leavingRefreshesOnlyThroughTheButtons_data();
    void leavingRefreshesOnlyThroughTheButtons();
    void saveWritesTheRowLoadShowed();
    void saveKeepsTheModeOfLoad();
    void failedSaveKeepsTheEditor_data();
    void failedSaveKeepsTheEditor();
    void readFailureOpensNothing_data();
    void readFailureOpensNothing();
    void showingWhileOpenChangesNothing_data();
    void showingWhileOpenChangesNothing();
    void closingTheMainWindowClosesTheEditor();

private:
    // Null when the command opened no editor, so callers check the result before using it.
    FrmCname* open(const char* command);
    void leave(const char* button);
    std::unique_ptr<MainFixture> f;
    // IDs of the two seeded rows, 가나 and 다라. They are set again by init() and mean nothing in a
    // test that deletes the seeds.
    qint64 gana = 0, dara = 0;
};

// Leaves the main window unstarted. The tests rely on gana being row 0 of FGCName and dara row 1
// after the start.
void TestEditor::init() {
    f = std::make_unique<MainFixture>();
    gana = f->store.addCharacter("계정1", "가나", "마을", "한게임", "메모");
    dara = f->store.addCharacter("계정2", "다라", "던전", "다음", "");
}

// A message box that no test announced fails the run here, even when the test's own comparisons
// passed.
void TestEditor::cleanup() {
    if (f)
        QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
    QTest::qWait(0); // lets an editor closed by a test go
}

// Clicking while an editor is open gives back that same editor, which several tests compare by
// pointer. A window that is not exposed in time only causes a warning; the checks that follow
// decide the result.
FrmCname* TestEditor::open(const char* command) {
    ui::click(f->get<QWidget>(command));
    FrmCname* e = f->window->editor();
    if (e && !QTest::qWaitForWindowExposed(e))
        qWarning("editor not exposed");
    return e;
}

// Needs an open editor. The wait is there because the editor may go only after the click has
// returned. A failed QTRY_VERIFY returns from this helper alone: the test is marked as failed, but
// its next lines still run.
void TestEditor::leave(const char* button) {
    ui::click(ui::find<QPushButton>(f->window->editor(), button));
    QTRY_VERIFY(!f->window->editor());
}

void TestEditor::layout_data() {
    // Each row gives a control's object name, its x, y, width and height in twips, and the text it
    // shows when the editor opens for adding.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("Label2") << "Label2" << QRect(120, 330, 615, 255) << "계정명";
    QTest::newRow("txtCnameCName") << "txtCnameCName" << QRect(960, 240, 2055, 375) << "";
    QTest::newRow("Label3") << "Label3" << QRect(120, 795, 735, 255) << "캐릭명";
    QTest::newRow("txtCnameName") << "txtCnameName" << QRect(960, 720, 2055, 375) << "";
    QTest::newRow("Label4") << "Label4" << QRect(120, 1275, 615, 255) << "위치";
    QTest::newRow("txtCnameLoc") << "txtCnameLoc" << QRect(960, 1200, 2055, 375) << "";
    QTest::newRow("Label5") << "Label5" << QRect(120, 1800, 615, 255) << "서버";
    QTest::newRow("txtCnameServer") << "txtCnameServer" << QRect(960, 1740, 2055, 300) << "넷마블";
    QTest::newRow("Label6") << "Label6" << QRect(120, 2250, 615, 255) << "기타";
    QTest::newRow("txtCnameEtc") << "txtCnameEtc" << QRect(960, 2160, 2055, 375) << "";
    QTest::newRow("CmdCnameSave") << "CmdCnameSave" << QRect(120, 2760, 1455, 495) << "저장 후 닫기";
    QTest::newRow("CmdClose") << "CmdClose" << QRect(1800, 2760, 1215, 495) << "취소 후 닫기";
    // clang-format on
}

void TestEditor::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    f->start();
    FrmCname* e = open("CmdCnameInsert");
    QVERIFY(e);
    // Found as a QWidget because the rows name labels, fields, a combo box and buttons. The text
    // is read by actual type below, with QLineEdit as the last case, so a row for another kind of
    // control needs its own branch.
    QWidget* w = ui::find<QWidget>(e, name.toLatin1());
    QCOMPARE(w->parentWidget(), e);
    // The expected rectangle goes through the toolkit's own conversion, so the table can stay in
    // twips and rounding is the same on both sides.
    QCOMPARE(w->geometry(),
             toolkit::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    QString shown;
    if (auto* l = qobject_cast<QLabel*>(w))
        shown = l->text();
    else if (auto* b = qobject_cast<QPushButton*>(w))
        shown = b->text();
    else if (auto* c = qobject_cast<QComboBox*>(w))
        shown = c->currentText();
    else
        shown = qobject_cast<QLineEdit*>(w)->text();
    QCOMPARE(shown, text);
    QVERIFY(!w->accessibleName().isEmpty());
}

void TestEditor::windowAndKeyboard() {
    f->start();
    FrmCname* e = open("CmdCnameInsert");
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QString("캐릭정보 추가 및 수정"));
    QVERIFY(e->isWindow());
    // Without a parent, Qt does not close or delete the editor along with the main window;
    // closingTheMainWindowClosesTheEditor() covers that case.
    QVERIFY(!e->parentWidget());
    QCOMPARE(e->size(), QSize(toolkit::px(3210), toolkit::px(3375)));
    const QRect screen = e->screen()->availableGeometry();
    // The tolerance of 20 pixels across and 40 down leaves room for window frames and for
    // placement by the window system.
    QVERIFY(qAbs(e->frameGeometry().center().x() - screen.center().x()) <= 20);
    QVERIFY(qAbs(e->frameGeometry().center().y() - screen.center().y()) <= 40);

    // The focus starts in the account and reaches the server field only after the buttons.
    QStringList order;
    QWidget* w = e->focusWidget();
    // Seven steps for the seven stops in the expected order. Each step sends Tab to the widget
    // that has the focus now and then asks the editor where it went.
    for (int i = 0; i < 7 && w; ++i) {
        // In an editable combo box the focus can be on the inner line edit, so a widget whose
        // parent is a combo box is recorded under the combo box's name.
        QWidget* named = qobject_cast<QComboBox*>(w->parentWidget()) ? w->parentWidget() : w;
        order << named->objectName();
        QTest::keyClick(w, Qt::Key_Tab);
        w = e->focusWidget();
    }
    QCOMPARE(order, (QStringList{"txtCnameCName", "txtCnameName", "txtCnameLoc", "txtCnameEtc",
                                 "CmdCnameSave", "CmdClose", "txtCnameServer"}));

    // Enter and Esc in a field neither save nor cancel.
    ui::type(ui::find<QLineEdit>(e, "txtCnameName"), "사아");
    QTest::keyClick(ui::find<QLineEdit>(e, "txtCnameName"), Qt::Key_Return);
    QTest::keyClick(ui::find<QLineEdit>(e, "txtCnameName"), Qt::Key_Escape);
    // Runs pending events first, so that a close queued by either key would show in the checks
    // below.
    QTest::qWait(0);
    QCOMPARE(f->window->editor(), e);
    QVERIFY(e->isVisible());
    // Still the two seeded rows, so Enter did not add one.
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T"), 2);
}

// Opening for adding selects the largest ID plus one, 41 giving 42, but an empty table gives 0.
void TestEditor::addModeIdAtLoad_data() {
    QTest::addColumn<bool>("emptyTable");
    QTest::addColumn<QByteArray>("leaveBy");
    QTest::addColumn<qint64>("expected");
    // clang-format off
    QTest::newRow("empty, cancel") << true << QByteArray("CmdClose") << 0LL;
    QTest::newRow("empty, save") << true << QByteArray("CmdCnameSave") << 0LL;
    QTest::newRow("largest 41, cancel") << false << QByteArray("CmdClose") << 42LL;
    QTest::newRow("largest 41, save") << false << QByteArray("CmdCnameSave") << 42LL;
    // clang-format on
}

void TestEditor::addModeIdAtLoad() {
    QFETCH(bool, emptyTable);
    QFETCH(QByteArray, leaveBy);
    QFETCH(qint64, expected);
    f->store.exec("DELETE FROM 캐릭정보T");
    if (!emptyTable)
        f->store.exec("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (7, '가나'), (41, '다라')");
    f->start();
    if (!emptyTable) {
        // Picks ID 7 first, so that finding 42 afterwards proves the opening replaced the
        // selection.
        ui::clickRow(f->grid("FGCName"), 0);
        QCOMPARE(f->state.SelCnameID, 7);
    }
    QVERIFY(open("CmdCnameInsert"));
    QCOMPARE(f->state.SelCnameID, expected);
    QCOMPARE(f->state.CnameMode, int(Module1::Add));
    leave(leaveBy.constData());
    // Both buttons put the mode back to Idle but leave the selected ID as the opening set it,
    // whether or not a row was saved.
    QCOMPARE(f->state.SelCnameID, expected);
    QCOMPARE(f->state.CnameMode, int(Module1::Idle));
    if (expected == 0) {
        // The row just saved is not picked: modify still asks for a pick.
        f->boxes.then(MessageBox::Ok);
        // An ID of 0 counts as no selection, so modify answers with a message instead of an
        // editor.
        ui::click(f->get<QWidget>("CmdCnameMod"));
        QCOMPARE(f->boxes.texts(), QStringList{"수정할 계정을 선택하세요"});
        QVERIFY(!f->window->editor());
    }
}

void TestEditor::addStoresTheTexts_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("pickServer"); // pick the server from the list instead of typing it
    // clang-format off
    QTest::newRow("typed") << QStringList{"계정3", "마바", "성", "직접 쓴 채널", "메모"} << false;
    QTest::newRow("server picked") << QStringList{"계정3", "마바", "성", "다음", ""} << true;
    QTest::newRow("all empty") << QStringList{"", "", "", "", ""} << false;
    // Apostrophes in several fields, one of them a lone apostrophe, must reach the store unchanged
    // and not end an SQL text early.
    QTest::newRow("apostrophes") << QStringList{"o'acct", "o'neil", "'", "넷마블", "a'b"} << false;
    // clang-format on
}

void TestEditor::addStoresTheTexts() {
    // The typed row and the all-empty row check that the server field takes text outside its list,
    // including none at all in place of the default entry.
    QFETCH(QStringList, typed);
    QFETCH(bool, pickServer);
    f->start();
    FrmCname* e = open("CmdCnameInsert");
    QVERIFY(e);
    QCOMPARE(fields(e), (QStringList{"", "", "", "넷마블", ""}));
    QCOMPARE(servers(e), kServers);
    // Does the work of typeFields() itself, because the server must be either picked or typed
    // depending on the data row.
    for (int i = 0; i < 5; ++i) {
        QWidget* w = ui::find<QWidget>(e, kFields[i]);
        if (auto* combo = qobject_cast<QComboBox*>(w))
            pickServer ? ui::pick(combo, typed[i]) : ui::type(combo, typed[i]);
        else
            ui::type(qobject_cast<QLineEdit*>(w), typed[i]);
    }
    QCOMPARE(fields(e), typed);
    leave("CmdCnameSave");

    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T"), 3);
    // The added row is taken to be the one with the highest ID, in line with the numbering checked
    // in addModeIdAtLoad().
    const qint64 id = f->store.scalar("SELECT max(ID) FROM 캐릭정보T").toLongLong();
    QCOMPARE(storedRow(f->store, id), quoted(typed));
    QCOMPARE(f->state.CnameMode, int(Module1::Idle));
    // The character lists show the new row.
    QVERIFY(ui::rows(f->grid("FGCName")).contains(QString::number(id) + "|" + typed.join('|')));
    QVERIFY(ui::entries(f->combo("CmbCName")).contains(typed[1]));
    QVERIFY(ui::entries(f->combo("CmbmoveCname")).contains(typed[1]));
}

void TestEditor::modifyShowsAndStoresTheRow() {
    // Done before the start, so the main window and the editor both meet a Null in this column.
    f->store.exec("UPDATE 캐릭정보T SET 위치 = NULL WHERE 캐릭명 = '가나'");
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    FrmCname* e = open("CmdCnameMod");
    QVERIFY(e);
    // A server that is not listed shows as stored; a Null shows as empty.
    QCOMPARE(fields(e), (QStringList{"계정1", "가나", "", "한게임", "메모"}));
    // Showing the stored, unlisted server must not add it to the list.
    QCOMPARE(servers(e), kServers);
    ui::type(ui::find<QLineEdit>(e, "txtCnameCName"), "새계정");
    ui::pick(ui::find<QComboBox>(e, "txtCnameServer"), "넷마블");
    leave("CmdCnameSave");
    // The untouched Null comes back as '', because the save writes the texts the editor shows.
    QCOMPARE(storedRow(f->store, gana), quoted({"새계정", "가나", "", "넷마블", "메모"}));
    QCOMPARE(storedRow(f->store, dara), quoted({"계정2", "다라", "던전", "다음", ""}));
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T"), 2);
    // The grid shows the saved row without a restart; the two bars in a row enclose the empty 위치.
    QCOMPARE(ui::rows(f->grid("FGCName"))[0], QString("%1|새계정|가나||넷마블|메모").arg(gana));
}

void TestEditor::modifyOfAMissingRow_data() {
    QTest::addColumn<bool>("whileOpen");
    QTest::newRow("gone before opening") << false;
    QTest::newRow("gone while open") << true;
}

// The row went (another program, an undo, a restore): the save says so, writes nothing and
// leaves the editor.
void TestEditor::modifyOfAMissingRow() {
    QFETCH(bool, whileOpen);
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    // Deletes straight in the store after the row was picked, so the grid and the selected ID
    // still point to it.
    const auto remove = [&] { f->store.exec("DELETE FROM 캐릭정보T WHERE 캐릭명 = '가나'"); };
    if (!whileOpen)
        remove();
    FrmCname* e = open("CmdCnameMod");
    QVERIFY(e);
    if (whileOpen)
        remove();
    else
        QCOMPARE(fields(e), (QStringList{"", "", "", "넷마블", ""}));
    // Taken after the deletion, so only dara is left in it. An insert of the typed letters or an
    // update of dara would both change it.
    const QString before = allRows(f->store);
    typeFields(e, {"a", "b", "c", "d", "e"});
    f->boxes.then(MessageBox::Ok);
    ui::click(ui::find<QPushButton>(e, "CmdCnameSave"));
    QCOMPARE(f->boxes.texts(), QStringList{"이 캐릭터는 데이터 파일에 더 이상 없습니다. 고친 "
                                           "내용은 저장하지 않았습니다."});
    QCOMPARE(allRows(f->store), before);
    QTRY_VERIFY(!f->window->editor());
    // The lists no longer offer it.
    QVERIFY(!ui::entries(f->combo("CmbmoveCname")).contains("가나"));
}

void TestEditor::serverListOnEveryOpening() {
    f->start();
    ui::clickRow(f->grid("FGCName"), 1);
    // Covers reopening after a cancel, after the window's own close (nullptr) and after a save. A
    // list filled once more on each opening would show up as doubled entries.
    const struct {
        const char* command;
        const char* leaveBy;
    } openings[] = {{"CmdCnameInsert", "CmdClose"},
                    {"CmdCnameInsert", nullptr},
                    {"CmdCnameMod", "CmdCnameSave"},
                    {"CmdCnameMod", "CmdClose"},
                    {"CmdCnameInsert", "CmdClose"}};
    for (const auto& o : openings) {
        // The add mode moves SelCnameID past the last row: modify the clicked row again.
        if (qstrcmp(o.command, "CmdCnameMod") == 0)
            ui::clickRow(f->grid("FGCName"), 1);
        FrmCname* e = open(o.command);
        QVERIFY(e);
        QCOMPARE(servers(e), kServers);
        if (o.leaveBy) {
            leave(o.leaveBy);
        } else {
            e->close();
            QTRY_VERIFY(!f->window->editor());
        }
    }
}

void TestEditor::leavingRefreshesOnlyThroughTheButtons_data() {
    QTest::addColumn<bool>("closeBox");
    // clang-format off
    QTest::newRow("cancel") << false;
    QTest::newRow("close box") << true;
    // clang-format on
}

void TestEditor::leavingRefreshesOnlyThroughTheButtons() {
    QFETCH(bool, closeBox);
    f->start();
    FrmCname* e = open("CmdCnameInsert");
    QVERIFY(e);
    typeFields(e, {"계정9", "typed", "", "", ""});
    // A row the lists do not show yet tells whether they were refreshed.
    const qint64 id = f->store.addCharacter("계정3", "마바");
    if (closeBox) {
        e->close();
        QTRY_VERIFY(!f->window->editor());
    } else {
        leave("CmdClose");
    }
    // The two seeds and the row just added; the text typed in the editor was not stored.
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T"), 3);
    const bool listed = ui::rows(f->grid("FGCName")).contains(QString("%1|계정3|마바|||").arg(id));
    QCOMPARE(listed, !closeBox);
    QCOMPARE(ui::entries(f->combo("CmbCName")).contains("마바"), !closeBox);
    QCOMPARE(ui::entries(f->combo("CmbmoveCname")).contains("마바"), !closeBox);
    // Closing the window directly skips what the buttons do: the mode stays Add and the lists stay
    // as they were.
    QCOMPARE(f->state.CnameMode, closeBox ? int(Module1::Add) : int(Module1::Idle));
}

void TestEditor::saveWritesTheRowLoadShowed() {
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    FrmCname* e = open("CmdCnameMod");
    QVERIFY(e);
    // The main window picks another row and gives modify again meanwhile.
    ui::clickRow(f->grid("FGCName"), 1);
    // The shared selection now points to dara while the editor still shows gana. The save must
    // follow the row the editor loaded, or gana's texts would overwrite dara.
    QCOMPARE(f->state.SelCnameID, dara);
    QCOMPARE(open("CmdCnameMod"), e);
    QCOMPARE(fields(e), (QStringList{"계정1", "가나", "마을", "한게임", "메모"}));
    ui::type(ui::find<QLineEdit>(e, "txtCnameLoc"), "성");
    leave("CmdCnameSave");
    QCOMPARE(storedRow(f->store, gana), quoted({"계정1", "가나", "성", "한게임", "메모"}));
    QCOMPARE(storedRow(f->store, dara), quoted({"계정2", "다라", "던전", "다음", ""}));
}

void TestEditor::saveKeepsTheModeOfLoad() {
    f->start();
    FrmCname* e = open("CmdCnameInsert");
    QVERIFY(e);
    ui::clickRow(f->grid("FGCName"), 1);
    QCOMPARE(open("CmdCnameMod"), e);
    // The command changes the shared mode to Modify although the open editor was loaded for
    // adding. The save must still insert: three rows afterwards, with dara unchanged.
    QCOMPARE(f->state.CnameMode, int(Module1::Modify));
    typeFields(e, {"계정3", "마바", "", "다음", ""});
    leave("CmdCnameSave");
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T"), 3);
    QCOMPARE(storedRow(f->store, dara), quoted({"계정2", "다라", "던전", "다음", ""}));
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T WHERE 캐릭명 = '마바'"), 1);
}

void TestEditor::failedSaveKeepsTheEditor_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("trigger");
    // clang-format off
    QTest::newRow("add") << QByteArray("CmdCnameInsert") << QByteArray("CREATE TRIGGER refuse BEFORE INSERT ON 캐릭정보T BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger aborts the write inside SQLite while reads go on working, so the save itself
    // fails and not the loading.
    QTest::newRow("modify") << QByteArray("CmdCnameMod") << QByteArray("CREATE TRIGGER refuse BEFORE UPDATE ON 캐릭정보T BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // clang-format on
}

void TestEditor::failedSaveKeepsTheEditor() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, trigger);
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    // A QPointer turns null when the editor is deleted, which lets the later check tell a kept
    // editor from a destroyed one.
    QPointer<FrmCname> e = open(command.constData());
    QVERIFY(e);
    const int mode = f->state.CnameMode;
    const QStringList typed{"계정3", "마바", "성", "다음", "메모"};
    typeFields(e, typed);
    // Set after the editor has opened and before the snapshot, so that the Save click is the first
    // write it meets.
    f->store.exec(trigger.constData());
    const QString before = allRows(f->store);
    const QStringList listed = ui::rows(f->grid("FGCName"));

    f->boxes.then(MessageBox::Ok);
    ui::click(ui::find<QPushButton>(e, "CmdCnameSave"));
    QCOMPARE(f->boxes.shown().size(), size_t(1));
    QCOMPARE(f->boxes.shown()[0].kind, MessageBox::Kind::Information);
    // Gives a deletion queued by the click the chance to happen before the editor is checked.
    QTest::qWait(0);
    QVERIFY(e);
    QCOMPARE(f->window->editor(), e.data());
    QVERIFY(e->isVisible());
    QCOMPARE(fields(e), typed);
    QCOMPARE(f->state.CnameMode, mode);
    QCOMPARE(allRows(f->store), before);
    QCOMPARE(ui::rows(f->grid("FGCName")), listed);

    // Once the store takes it, the same Save stores what was typed.
    f->store.exec("DROP TRIGGER refuse");
    leave("CmdCnameSave");
    // One row in both modes: add inserts a new 마바, modify renames 가나 to it.
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T WHERE 캐릭명 = '마바' AND 위치 = '성'"), 1);
}

void TestEditor::readFailureOpensNothing_data() {
    QTest::addColumn<QByteArray>("command");
    // clang-format off
    QTest::newRow("add") << QByteArray("CmdCnameInsert");
    QTest::newRow("modify") << QByteArray("CmdCnameMod");
    // clang-format on
}

void TestEditor::readFailureOpensNothing() {
    QFETCH(QByteArray, command);
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    // With the table renamed after the main window has loaded, the editor's own read fails when
    // the command is given.
    f->store.exec("ALTER TABLE 캐릭정보T RENAME TO 보관T");
    f->boxes.then(MessageBox::Ok);
    ui::click(f->get<QWidget>(command.constData()));
    QCOMPARE(f->boxes.shown().size(), size_t(1));
    QCOMPARE(f->boxes.shown()[0].kind, MessageBox::Kind::Information);
    QTRY_VERIFY(!f->window->editor());
    QCOMPARE(visibleEditors(), 0);
    // A failed opening must leave the selection alone, also for add, which would otherwise have
    // moved it to the next ID.
    QCOMPARE(f->state.SelCnameID, gana);

    f->store.exec("ALTER TABLE 보관T RENAME TO 캐릭정보T");
    // The same command works as soon as the table is back, so the failed attempt left nothing
    // behind that blocks it.
    QVERIFY(open(command.constData()));
    QCOMPARE(visibleEditors(), 1);
}

void TestEditor::showingWhileOpenChangesNothing_data() {
    QTest::addColumn<QByteArray>("again");
    // clang-format off
    QTest::newRow("add again") << QByteArray("CmdCnameInsert");
    QTest::newRow("modify") << QByteArray("CmdCnameMod");
    // clang-format on
}

void TestEditor::showingWhileOpenChangesNothing() {
    QFETCH(QByteArray, again);
    f->start();
    QPointer<FrmCname> e = open("CmdCnameInsert");
    QVERIFY(e);
    const QStringList typed{"계정3", "마바", "성", "직접", "메모"};
    typeFields(e, typed);
    // Load would set SelCnameID again; the click sets it to a row.
    ui::clickRow(f->grid("FGCName"), 1);
    // Both commands must hand back the editor already open, with its typed texts, instead of
    // loading it again or opening a second one.
    QCOMPARE(open(again.constData()), e.data());
    QVERIFY(e->isVisible());
    QCOMPARE(visibleEditors(), 1);
    QCOMPARE(fields(e), typed);
    QCOMPARE(servers(e), kServers);
    // A second load for adding would have moved this to the ID after the largest.
    QCOMPARE(f->state.SelCnameID, dara);
}

void TestEditor::closingTheMainWindowClosesTheEditor() {
    f->start();
    QPointer<FrmCname> e = open("CmdCnameInsert");
    QVERIFY(e);
    typeFields(e, {"계정3", "마바", "", "", ""});
    const QString before = allRows(f->store);
    f->window->close();
    // Waits for the editor to be destroyed, not just hidden, since the QPointer clears only on
    // deletion.
    QTRY_VERIFY(!e);
    QCOMPARE(visibleEditors(), 0);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    // With no window left the program ends.
    QVERIFY(QApplication::quitOnLastWindowClosed());
    // The texts typed in the editor are dropped without a save.
    QCOMPARE(allRows(f->store), before);
}

// Supplies main() with a QApplication. The moc include after it is needed because the class with
// Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestEditor)
#include "test_editor.moc"
