/*
 * Sends synthetic keys, wheel notches, preedit text and clipboard pastes to the main window and
 * its editor, then compares widget texts, focus, pick counts and stored rows. QTest runs init, one
 * data row and cleanup in turn, so each row gets a fresh fixture holding the same two characters
 * and three items. The window opens only with f->start(), which each test calls itself, after
 * adding any rows of its own. Message boxes are answered from a script, so an answer has to be
 * queued before the key or click that raises the box.
 */
#include "editor/frm_cname.h"
#include "support/ui.h"
#include "toolkit/pick_guard.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

// Keys, wheel and input method as a user meets them: only a pick in a combo box runs its Click,
// the wheel scrolls the window, Tab leaves a grid, a syllable being composed is part of the
// text, and no field cuts a long text.

using toolkit::MessageBox;

namespace {

// Everything the main window shows, but the text of one combo box.
QStringList shown(const MainFixture& f, const QComboBox* except = nullptr) {
    QStringList out;
    for (const QComboBox* c : f.window->findChildren<QComboBox*>()) {
        // The entries are listed for the excepted box too; only its text is left out, so a changed
        // list still shows up in a comparison.
        out << c->objectName() + ": " + ui::entries(c).join(',');
        if (c != except)
            out << c->objectName() + " = " + c->currentText();
    }
    // A line edit whose parent is a combo box is that box's own text field. It is skipped because
    // the loop above covers it, and because listing it would bring back the text of the excepted
    // box.
    for (const QLineEdit* e : f.window->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget()))
            out << e->objectName() + " = " + e->text();
    for (const toolkit::Grid* g : f.window->findChildren<toolkit::Grid*>())
        out << g->objectName() + ": " + ui::rows(g).join(';');
    return out;
}

// A notch of a mouse wheel over the widget, as the platform delivers it: it goes on to the
// widget's parents while none takes it.
void wheel(QWidget* w, QPoint pos, int notches = -1) {
    // Qt counts 120 angle units for one notch, and a negative value turns the wheel towards the
    // user. The default of -1 thus gives -120, which scrolls down.
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent would clear the spontaneous mark again, so the event is marked here and handed
    // straight to notify.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);
}

// The widget under the middle of the combo box: its text field.
QWidget* under(QComboBox* c) {
    // childAt gives null where no child covers the point; the box itself then takes the event.
    QWidget* w = c->childAt(c->rect().center());
    return w ? w : c;
}

// An input method starts composing a syllable in the focused field.
void compose(const QString& preedit) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    // The event carries preedit text only and no commit string, so the syllable is displayed in
    // the field but is not yet part of what QLineEdit::text() returns.
    QInputMethodEvent e(preedit, {});
    QApplication::sendEvent(target, &e);
}

void paste(QLineEdit* field, const QString& text) {
    QApplication::clipboard()->setText(text);
    field->setFocus();
    // With everything selected the paste replaces the old text instead of adding to it. The key
    // goes through the field's own paste handling, where a length limit would apply.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// The wheel test runs each of these seven boxes with and without focus, 14 rows in all. A box
// added here needs at least two entries from the data init stores.
const char* const kCombos[] = {"CmbCName",      "CmbItem",      "CmbAllitem",   "CmbmoveCname",
                               "CmbAllItemBun", "CmbFGitemBun", "CmdmodItemBun"};

} // namespace

class TestInput : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void enterInAComboBox_data();
    void enterInAComboBox();
    void wheelOverAClosedComboBox_data();
    void wheelOverAClosedComboBox();
    void editorServerBox();
    void wheelOverTheOpenList();
    void picksStayPicks();
    void tabLeavesAGrid_data();
    void tabLeavesAGrid();
    void tabOrderHasNoScrollArea();
    void composingSyllable_data();
    void composingSyllable();
    void longTexts_data();
    void longTexts();

private:
    FrmCname* openEditor(const char* command);
    // Made by init and destroyed by cleanup, so no window or store carries over from one data row
    // to the next.
    std::unique_ptr<MainFixture> f;
};

// The tests count on these rows: 가나 holds two items, 검 and 포션, 다라 holds one, and the categories
// are 무기 and 소모. The window is not started here, so that a test can still add rows that it should
// show from the start.
void TestInput::init() {
    f = std::make_unique<MainFixture>();
    f->store.addCharacter("계정", "가나", "마을", "넷마블", "");
    f->store.addCharacter("계정2", "다라", "던전", "다음", "");
    f->store.addItem("가나", "검", 1, "무기");
    f->store.addItem("가나", "포션", 5, "소모");
    f->store.addItem("다라", "포션", 2, "소모");
}

void TestInput::cleanup() {
    if (f)
        QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
    // Lets events still queued by the destroyed window run out before the next init builds another
    // one.
    QTest::qWait(0);
}

// Clicks the main window's button of that name and returns the editor it opened, or null if there
// is none, which callers have to check. An editor that is not exposed in time is still returned,
// with a warning in the log.
FrmCname* TestInput::openEditor(const char* command) {
    ui::click(f->get<QWidget>(command));
    FrmCname* e = f->window->editor();
    if (e && !QTest::qWaitForWindowExposed(e))
        qWarning("editor not exposed");
    return e;
}

void TestInput::enterInAComboBox_data() {
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("text"); // a listed entry, typed
    QTest::addColumn<QStringList>("boxes");
    // clang-format off
    QTest::newRow("CmbCName") << "CmbCName" << "가나" << QStringList{};
    // No character is picked in this test, so the entry that Enter starts stops at the box asking
    // for one. The text is listed once here, for one Enter.
    QTest::newRow("CmbItem: the entry") << "CmbItem" << "검" << QStringList{"신규아이템을 입력할 캐릭명을 선택하세요"};
    QTest::newRow("CmbAllitem") << "CmbAllitem" << "검" << QStringList{};
    QTest::newRow("CmbmoveCname") << "CmbmoveCname" << "다라" << QStringList{};
    QTest::newRow("CmbAllItemBun") << "CmbAllItemBun" << "무기" << QStringList{};
    QTest::newRow("CmbFGitemBun") << "CmbFGitemBun" << "무기" << QStringList{};
    QTest::newRow("CmdmodItemBun") << "CmdmodItemBun" << "소모" << QStringList{};
    // clang-format on
}

void TestInput::enterInAComboBox() {
    QFETCH(QString, combo);
    QFETCH(QString, text);
    QFETCH(QStringList, boxes);
    f->start();
    QComboBox* c = f->combo(combo.toLatin1());
    QVERIFY(ui::entries(c).contains(text));
    QSignalSpy clicks(toolkit::picks(c), &toolkit::PickGuard::picked);
    ui::type(c, text);
    // Taken after typing and without this box's text, which is checked on its own below. Any other
    // difference later must come from the Enter and Tab keys.
    const QStringList before = shown(*f, c);
    // One answer for each box and each of the two Enter keys: for CmbItem 2 * 1 = 2, for the other
    // rows none.
    for (int i = 0; i < 2 * boxes.size(); ++i)
        f->boxes.then(MessageBox::Ok);
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    // The focus is set again before each, in case the first key moved it.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        c->setFocus();
        QTest::keyClick(c, key);
    }
    // Leaving the box with a listed text is no pick either.
    QTest::keyClick(c, Qt::Key_Tab);
    // Gives a pick that was queued rather than run at once the chance to be counted.
    QTest::qWait(0);
    QCOMPARE(clicks.count(), 0);
    if (boxes.isEmpty()) {
        QCOMPARE(shown(*f, c), before);
        QCOMPARE(c->currentText(), text);
    } else {
        // CmbItem's KeyDown runs the entry for each Enter.
        QCOMPARE(f->boxes.texts(), boxes + boxes);
    }
    // Still the three rows from init: no Enter stored an item.
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), 3);
}

void TestInput::wheelOverAClosedComboBox_data() {
    QTest::addColumn<QString>("combo");
    QTest::addColumn<bool>("focused");
    for (const char* name : kCombos)
        for (bool focused : {false, true})
            QTest::addRow("%s%s", name, focused ? ", focused" : "") << QString(name) << focused;
}

void TestInput::wheelOverAClosedComboBox() {
    QFETCH(QString, combo);
    QFETCH(bool, focused);
    f->start();
    // A window smaller than its controls, so that it has something to scroll.
    f->window->resize(900, 500);
    QComboBox* c = f->combo(combo.toLatin1());
    // With a single entry a wheel notch could not change the box, and the test would prove
    // nothing.
    QVERIFY(ui::entries(c).size() >= 2);
    if (focused)
        c->setFocus();
    else
        f->edit("txtinsertCount")->setFocus();
    QSignalSpy clicks(toolkit::picks(c), &toolkit::PickGuard::picked);
    QScrollBar* bar = f->window->findChild<QScrollArea*>()->verticalScrollBar();
    // The new size reaches the layout and the scroll bar through events, so the range is waited
    // for.
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    const QStringList before = shown(*f);
    QWidget* w = under(c);
    wheel(w, w->rect().center());
    QVERIFY(bar->value() > 0);
    // Back at the top, the upward notch has nothing to scroll. The box must leave it alone as
    // well, although no scroll bar uses it up.
    bar->setValue(0);
    wheel(w, w->rect().center(), 1);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(shown(*f), before);
    // Nor does it take the focus from the field being typed in.
    QCOMPARE(ui::focused(), focused ? (QWidget*)c : f->get<QWidget>("txtinsertCount"));
}

void TestInput::editorServerBox() {
    f->start();
    FrmCname* e = openEditor("CmdCnameInsert");
    QVERIFY(e);
    auto* server = ui::find<QComboBox>(e, "txtCnameServer");
    QCOMPARE(ui::entries(server), (QStringList{"넷마블", "다음"}));
    // The box shows its first entry, so a downward notch it took would show at once as 다음. The
    // upward notch comes last and must change nothing either.
    for (int notches : {-1, -1, 1}) {
        wheel(under(server), under(server)->rect().center(), notches);
        QCOMPARE(server->currentText(), QString("넷마블"));
    }
    ui::type(server, "다음");
    // Enter on a listed text must neither add a second 다음 to the entries nor close the editor.
    QTest::keyClick(server, Qt::Key_Return);
    QCOMPARE(ui::entries(server), (QStringList{"넷마블", "다음"}));
    QCOMPARE(f->window->editor(), e);
}

void TestInput::wheelOverTheOpenList() {
    // Adds 아이템00 to 아이템59 before the start, which makes the list too long for its popup. Without
    // that the popup would have no scroll range to test.
    for (int i = 0; i < 60; ++i)
        f->store.addItem("다라", QString("아이템%1").arg(i, 2, 10, QChar('0')), 1, "기타");
    f->start();
    QComboBox* c = f->combo("CmbAllitem");
    QSignalSpy clicks(toolkit::picks(c), &toolkit::PickGuard::picked);
    const QString text = c->currentText();
    c->showPopup();
    QAbstractItemView* list = c->view();
    QTRY_VERIFY(list->isVisible());
    QScrollBar* bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const int top = bar->value();
    wheel(list->viewport(), list->viewport()->rect().center());
    QTRY_VERIFY(bar->value() > top);
    QVERIFY(list->isVisible());
    QCOMPARE(clicks.count(), 0);
    // Closes the list without choosing, so the text has to be the one from before it was opened.
    c->hidePopup();
    QCOMPARE(c->currentText(), text);
    QCOMPARE(f->grid("FGAllItem")->rows(), 2);
}

// The counterpart of the tests above: each real way of choosing an entry must count exactly one
// pick. The spy is not reset in between, so its count runs on through the steps: 1, 2, 3, then 5.
void TestInput::picksStayPicks() {
    f->start();
    QComboBox* names = f->combo("CmbCName");
    QSignalSpy clicks(toolkit::picks(names), &toolkit::PickGuard::picked);
    // Arrow keys in the focused box.
    names->setFocus();
    QTest::keyClick(names, Qt::Key_Down);
    QCOMPARE(names->currentText(), QString("가나"));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(f->edit("TxtCName")->text(), QString("계정"));
    // The pick moves the focus on to CmbItem. It is waited for here, or it could take the focus
    // away again after the next setFocus.
    QTRY_COMPARE(ui::focused(), (QWidget*)f->combo("CmbItem"));
    names->setFocus();
    QTest::keyClick(names, Qt::Key_Down);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(f->edit("TxtCName")->text(), QString("계정2"));
    // Keys in the open list.
    names->showPopup();
    QTRY_VERIFY(names->view()->isVisible());
    // The list opens on 다라, so Up marks 가나 and Return takes it; 계정 in TxtCName shows that the
    // Click ran for that entry.
    QTest::keyClick(names->view(), Qt::Key_Up);
    QTest::keyClick(names->view(), Qt::Key_Return);
    QTRY_VERIFY(!names->view()->isVisible());
    QCOMPARE(clicks.count(), 3);
    QCOMPARE(f->edit("TxtCName")->text(), QString("계정"));
    // The mouse in the open list, also on the entry already shown.
    ui::pick(names, "다라");
    // The text does not change this time, yet the pick counts: 3 + 2 = 5. Watching only for text
    // changes would miss it.
    ui::pick(names, "다라");
    QCOMPARE(clicks.count(), 5);
    QCOMPARE(f->edit("TxtCName")->text(), QString("계정2"));
    // The search picks run their Click as before.
    ui::pick(f->combo("CmbAllItemBun"), "무기");
    // Of the three stored items only 검 is a 무기, so the category pick cuts the item list down to
    // that one entry.
    QCOMPARE(ui::entries(f->combo("CmbAllitem")), QStringList{"검"});
    ui::pick(f->combo("CmbAllitem"), "검");
    QCOMPARE(ui::rows(f->grid("FGAllItem")), QStringList{"가나|1|무기"});
}

void TestInput::tabLeavesAGrid_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");
    // clang-format off
    QTest::newRow("FGItem") << "FGItem" << "CmdInsert" << "CmbItem";
    QTest::newRow("FGCName") << "FGCName" << "CmdCnameInsert" << "CmdInsert";
    QTest::newRow("FGAllItem") << "FGAllItem" << "CmbAllitem" << "CmdCnameDel";
    QTest::newRow("FGDisItem") << "FGDisItem" << "txtmodCount" << "CmbAllitem";
    // clang-format on
}

void TestInput::tabLeavesAGrid() {
    QFETCH(QString, grid);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    f->start();
    // Picking 가나 fills FGItem with that character's two items; the row check below needs them for
    // the Down key.
    ui::pick(f->combo("CmbCName"), "가나");
    toolkit::Grid* g = f->grid(grid.toLatin1());
    QVERIFY(g->rows() >= 2);
    const auto enterGrid = [&] {
        g->setFocus();
        QTRY_COMPARE(ui::focused(), (QWidget*)g);
        // Starts in the first row and its first visible column, which is column 1 where column 0
        // is hidden. Arrow keys need a current cell to start from.
        g->setCurrentIndex(g->model()->index(0, g->isColumnHidden(0) ? 1 : 0));
    };
    // Arrows move between cells and keep the focus.
    enterGrid();
    const int col = g->currentIndex().column();
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(g->currentIndex().row(), 1);
    QTest::keyClick(g, Qt::Key_Right);
    QCOMPARE(g->currentIndex().column(), col + 1);
    QCOMPARE(ui::focused(), (QWidget*)g);

    // A Qt table view by default uses Tab to step from cell to cell, so a grid that kept this
    // would hold the focus here.
    QTest::keyClick(g, Qt::Key_Tab);
    QTRY_COMPARE(ui::focused()->objectName(), next);
    // Tab has moved the focus away, so the grid is entered again before going backwards. Qt
    // delivers Shift+Tab as Key_Backtab with the Shift modifier.
    enterGrid();
    QTest::keyClick(g, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(ui::focused()->objectName(), previous);
}

void TestInput::tabOrderHasNoScrollArea() {
    f->start();
    const QStringList& order = kMainTabOrder;
    for (bool forward : {true, false}) {
        f->combo("CmbCName")->setFocus();
        QStringList seen;
        // Visits one widget more than the order has names, so the last one seen must be CmbCName
        // again. This proves that the chain closes and has no extra stop.
        for (int i = 0; i <= order.size(); ++i) {
            QWidget* w = ui::focused();
            QVERIFY(w);
            seen << w->objectName();
            if (forward)
                QTest::keyClick(w, Qt::Key_Tab);
            else
                QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
        }
        QStringList expected = order;
        if (!forward) {
            std::reverse(expected.begin(), expected.end());
            // Going backwards also starts at CmbCName. An order A, B, C reversed is C, B, A;
            // moving the last name to the front gives A, C, B, the way Shift+Tab walks.
            expected.prepend(expected.takeLast());
        }
        QCOMPARE(seen, expected + QStringList{"CmbCName"});
    }
}

void TestInput::composingSyllable_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how"); // the button clicked, or Return
    QTest::addColumn<QString>("stored");
    // clang-format off
    QTest::newRow("CmbItem, Enter") << "CmbItem" << "Return" << "SELECT count(*) FROM 아이템T WHERE 아이템 = '붉은 물약' AND 분류 = '물약'";
    QTest::newRow("CmbItem, 입력") << "CmbItem" << "CmdInsert" << "SELECT count(*) FROM 아이템T WHERE 아이템 = '붉은 물약' AND 분류 = '물약'";
    QTest::newRow("CmbFGitemBun, 입력") << "CmbFGitemBun" << "CmdInsert" << "SELECT count(*) FROM 아이템T WHERE 아이템 = '붉은 물약' AND 분류 = '물약'";
    QTest::newRow("txtmodItem, 수정") << "txtmodItem" << "CmditemMod" << "SELECT count(*) FROM 아이템T WHERE 아이템 = '붉은 물약' AND 캐릭명 = '가나'";
    QTest::newRow("txtCnameName, 저장 후 닫기") << "txtCnameName" << "CmdCnameSave" << "SELECT count(*) FROM 캐릭정보T WHERE 캐릭명 = '붉은 물약'";
    // clang-format on
}

void TestInput::composingSyllable() {
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(QString, stored);
    f->start();
    // The field's text without its last syllable, and that syllable.
    const QString text = field == "CmbFGitemBun" ? "물" : "붉은 물";
    // Joined to the text above it gives 붉은 물약, or 물약 for the category, which are the values the
    // queries look for.
    const QString syllable = "약";
    QWidget* window = f->window.get();
    if (field == "txtCnameName") {
        window = openEditor("CmdCnameInsert");
        QVERIFY(window);
    } else if (field == "txtmodItem") {
        ui::pick(f->combo("CmbCName"), "가나");
        ui::clickRow(f->grid("FGItem"), 0);
        // Queued before the 수정 click, which asks for confirmation.
        f->boxes.then(MessageBox::Yes);
    } else {
        // Fills the whole entry with complete values first. The field under test is then typed
        // again without its last syllable, so only that field depends on the composition.
        ui::pick(f->combo("CmbCName"), "가나");
        ui::type(f->combo("CmbItem"), "붉은 물약");
        ui::type(f->combo("CmbFGitemBun"), "물약");
        ui::type(f->edit("txtinsertCount"), "12");
    }
    QWidget* w = ui::find<QWidget>(window, qPrintable(field));
    if (auto* c = qobject_cast<QComboBox*>(w))
        ui::type(c, text);
    else
        ui::type(qobject_cast<QLineEdit*>(w), text);
    // Goes to whichever widget has the focus, so it must directly follow the typing in the field.
    compose(syllable);
    if (how == "Return")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else
        ui::click(ui::find<QWidget>(window, qPrintable(how)));
    QCOMPARE(f->store.scalar(stored), QString("1"));
    QVERIFY(f->boxes.allAnswered());
    // The amount 1 and the category 무기 come from the clicked row, 검; only the name was typed anew.
    if (field == "txtmodItem")
        QCOMPARE(f->boxes.texts(), QStringList{"가나의 붉은 물약이 1개의 무기(으)로 수정됩니다."});
}

void TestInput::longTexts_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("query");
    // clang-format off
    QTest::newRow("txtCnameEtc") << "txtCnameEtc" << "SELECT 기타 FROM 캐릭정보T WHERE 캐릭명 = '마바'";
    QTest::newRow("txtCnameName") << "txtCnameName" << "SELECT 캐릭명 FROM 캐릭정보T WHERE 계정명 = '계정3'";
    QTest::newRow("CmbItem") << "CmbItem" << "SELECT 아이템 FROM 아이템T WHERE 분류 = '무기' AND 캐릭명 = '다라'";
    QTest::newRow("CmbFGitemBun") << "CmbFGitemBun" << "SELECT 분류 FROM 아이템T WHERE 아이템 = '활'";
    QTest::newRow("txtmodItem") << "txtmodItem" << "SELECT 아이템 FROM 아이템T WHERE 수량 = 1 AND 캐릭명 = '가나'";
    // clang-format on
}

void TestInput::longTexts() {
    QFETCH(QString, field);
    QFETCH(QString, query);
    QString text;
    // Numbered pieces, 메모0, 메모1 and so on, make the stretches differ, so a lost or repeated part
    // shows in the comparison. The length of 100000 is well beyond QLineEdit's default limit of
    // 32767.
    for (int i = 0; text.size() < 100000; ++i)
        text += QString("메모%1 ").arg(i);
    text.truncate(100000);
    f->start();
    if (field.startsWith("txtCname")) {
        FrmCname* e = openEditor("CmdCnameInsert");
        QVERIFY(e);
        ui::type(ui::find<QLineEdit>(e, "txtCnameCName"), "계정3");
        ui::type(ui::find<QLineEdit>(e, "txtCnameName"), "마바");
        paste(ui::find<QLineEdit>(e, qPrintable(field)), text);
        // Checked before saving, which tells a text cut by the field from one cut on its way to
        // the store.
        QCOMPARE(ui::find<QLineEdit>(e, qPrintable(field))->text().size(), text.size());
        ui::click(ui::find<QWidget>(e, "CmdCnameSave"));
    } else if (field == "txtmodItem") {
        ui::pick(f->combo("CmbCName"), "가나");
        ui::clickRow(f->grid("FGItem"), 0);
        paste(f->edit("txtmodItem"), text);
        f->boxes.then(MessageBox::Yes);
        ui::click(f->get<QWidget>("CmditemMod"));
    } else {
        ui::pick(f->combo("CmbCName"), "다라");
        // Both boxes get a short valid text first; the paste then replaces the one under test and
        // the other stays to find the row by.
        ui::type(f->combo("CmbItem"), "활");
        ui::type(f->combo("CmbFGitemBun"), "무기");
        paste(f->combo(field.toLatin1())->lineEdit(), text);
        ui::type(f->edit("txtinsertCount"), "1");
        ui::click(f->get<QWidget>("CmdInsert"));
    }
    // The sizes are compared first, so a cut text is reported as two numbers.
    QCOMPARE(f->store.scalar(query).size(), text.size());
    QCOMPARE(f->store.scalar(query), text);
}

QTEST_MAIN(TestInput)
#include "test_input.moc"
