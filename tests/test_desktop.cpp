/*
 * Runs the program's windows for real and checks what a user of the desktop would notice: where
 * windows reappear, which keys open menus, how quitting works and what the dialogs say. Placement
 * is tested first as plain rectangle arithmetic, then on live widgets, then across two runs of the
 * main window. Tests that need stored geometry hold a TempSettings outside the windows' scopes, so
 * what one window saves on closing can be read by the next. The rest start a fresh MainFixture and
 * drive it with clicks, keys and triggered actions, polling with QTRY_VERIFY where the effect
 * arrives through the event loop.
 */
#include "editor/frm_cname.h"
#include "support/temp_settings.h"
#include "support/ui.h"
#include "toolkit/window_geometry.h"
#include "version.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

using toolkit::WindowGeometry;

namespace {

// Expected positions are built from this rectangle, not from fixed coordinates, so they fit
// whatever screen runs the tests. It leaves out space the desktop reserves, such as a task bar.
QRect primaryArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Flattens each row to "first = second" so a whole row can be compared as one string. Both cells
// of every row must hold an item, since item() returns null for an unset cell and is dereferenced
// here.
QStringList tableRows(const QTableWidget* t) {
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r)
        rows << t->item(r, 0)->text() + " = " + t->item(r, 1)->text();
    return rows;
}

// Finds a dialog by object name among the application's top-level widgets. Hidden ones are
// skipped, so a dialog that was closed but not yet deleted doesn't count.
template <class T> T* topLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            if (T* t = qobject_cast<T*>(w))
                return t;
    // Null rather than a failure, so callers can poll with QTRY_VERIFY until the dialog appears.
    return nullptr;
}

// Records what QDesktopServices would have opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its slot name, so "open" must match the slot below and the class
    // needs Q_OBJECT.
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // The registration is global to the process; without this, later file URLs would still be
    // directed to a destroyed object.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for its
// namesake, which then runs once per row.
class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void clamped_data();
    void clamped();
    void geometryRoundTrip();
    void geometryOffEveryScreenIsClamped();
    void mainWindowAndEditorKeepTheirPlaces();
    void nothingKeptWithoutSettings();
    void menuKeysOpenTheirMenus_data();
    void menuKeysOpenTheirMenus();
    void quitEndsAtTheEndOfFile();
    void shortcutListNamesEveryKey();
    void aboutBoxShowsTheRealVersionsAndPath();
};

void TestDesktop::clamped_data() {
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("expected");
    // Two screens side by side, the second one smaller and lower.
    // clang-format off
    QTest::newRow("on the first screen") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
    QTest::newRow("on the second screen") << QRect(2000, 300, 800, 600) << QRect(2000, 300, 800, 600);
    // The second screen ends at 1920 + 1360 = 3280, so an 800 wide window can start no further
    // right than 2480. The height already fits and y stays 300.
    QTest::newRow("over the right edge") << QRect(2800, 300, 800, 600) << QRect(2480, 300, 800, 600);
    QTest::newRow("above the top") << QRect(100, -400, 800, 600) << QRect(100, 0, 800, 600);
    // Size is cut to the screen's 1360 x 768 first, which leaves the screen's own corner as the
    // one possible position.
    QTest::newRow("larger than its screen") << QRect(2000, 300, 2000, 2000) << QRect(1920, 200, 1360, 768);
    // Touching no screen means centring on the first, not sliding to the nearest edge: (1920 -
    // 800) / 2 = 560 and (1080 - 600) / 2 = 240.
    QTest::newRow("where the second screen was") << QRect(5000, 300, 800, 600) << QRect(560, 240, 800, 600);
    QTest::newRow("far above and left") << QRect(-9000, -9000, 400, 300) << QRect(760, 390, 400, 300);
    // Of the 800 columns, 1500 to 1920 gives the first screen 420 and the second 380. The first
    // wins, and x moves back to 1920 - 800 = 1120.
    QTest::newRow("overlapping both: the larger share") << QRect(1500, 300, 800, 600) << QRect(1120, 300, 800, 600);
    // clang-format on
}

void TestDesktop::clamped() {
    QFETCH(QRect, wanted);
    QFETCH(QRect, expected);
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 200, 1360, 768)};
    QCOMPARE(WindowGeometry::clamped(wanted, screens), expected);
}

void TestDesktop::geometryRoundTrip() {
    TempSettings settings;
    const QRect area = primaryArea();
    const QPoint place = area.topLeft() + QPoint(37, 23);
    const QSize size(301, 207);
    {
        QWidget w;
        w.setObjectName("Probe");
        // The object name must be set before keep(), because it is part of the settings key, as in
        // "windows/Probe/rect". The result tells whether a stored place was found.
        QVERIFY(!WindowGeometry::keep(&w)); // nothing saved yet
        w.resize(size);
        w.move(place);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.close(); // saves
    }
    QWidget again;
    again.setObjectName("Probe");
    // Called before show(), so the window first appears at its restored place.
    QVERIFY(WindowGeometry::keep(&again));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.pos(), place);
    QCOMPARE(again.size(), size);

    // Another window is kept apart, under its own name.
    QWidget other;
    other.setObjectName("Other");
    QVERIFY(!WindowGeometry::keep(&other));
}

void TestDesktop::geometryOffEveryScreenIsClamped() {
    TempSettings settings;
    const QRect area = primaryArea();
    // Saved on a monitor that is gone: right of and below every screen there is.
    settings.settings().setValue("windows/Probe/rect",
                                 QRect(area.right() + 3000, area.bottom() + 2000, 300, 200));
    QWidget w;
    w.setObjectName("Probe");
    QVERIFY(WindowGeometry::keep(&w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The whole window must lie inside the area, not just a corner of it. The saved size fits, so
    // only the position may change.
    QVERIFY2(area.contains(QRect(w.pos(), w.size())),
             qPrintable(QString("%1,%2").arg(w.pos().x()).arg(w.pos().y())));
    QCOMPARE(w.size(), QSize(300, 200));

    // Larger than the screen: shrunk to it.
    settings.settings().setValue("windows/Big/rect",
                                 QRect(area.topLeft(), area.size() + QSize(500, 500)));
    QWidget big;
    big.setObjectName("Big");
    QVERIFY(WindowGeometry::keep(&big));
    // Checked without show(): keep() itself has already applied the shrunken rectangle.
    QVERIFY(area.contains(QRect(big.pos(), big.size())));
}

void TestDesktop::mainWindowAndEditorKeepTheirPlaces() {
    TempSettings settings;
    const QPoint mainPlace = primaryArea().topLeft() + QPoint(11, 13);
    const QSize mainSize(640, 480);
    const QPoint editorPlace = primaryArea().topLeft() + QPoint(57, 61);
    {
        // The inner scope destroys the first main window before the second is built, so the second
        // can learn its place only from the settings.
        MainFixture f;
        f.start();
        f.window->resize(mainSize);
        f.window->move(mainPlace);
        ui::click(f.get<QPushButton>("CmdCnameInsert"));
        // The editor is asked for again on each poll, and the null test comes first because it may
        // not exist yet.
        QTRY_VERIFY(f.window->editor() && f.window->editor()->isVisible());
        f.window->editor()->move(editorPlace);
        f.window->close(); // closes the editor too
    }
    MainFixture f;
    f.start();
    QCOMPARE(f.window->pos(), mainPlace);
    QCOMPARE(f.window->size(), mainSize);
    QCOMPARE(ui::focused()->objectName(), QString("CmbCName"));
    ui::click(f.get<QPushButton>("CmdCnameInsert"));
    QTRY_VERIFY(f.window->editor() && f.window->editor()->isVisible());
    QCOMPARE(f.window->editor()->pos(), editorPlace);
}

void TestDesktop::nothingKeptWithoutSettings() {
    // Windows made without the program's settings (tests, tools) start centred every time.
    QPoint first;
    {
        MainFixture f;
        f.start();
        first = f.window->pos();
        // Moves away from the starting place, so a position remembered by mistake would show up as
        // a difference of 40 in the comparison below.
        f.window->move(first + QPoint(40, 40));
        f.window->close();
    }
    MainFixture f;
    f.start();
    QCOMPARE(f.window->pos(), first);
}

void TestDesktop::menuKeysOpenTheirMenus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("Alt+F") << int(Qt::Key_F) << "mFile" << "File";
    QTest::newRow("Alt+E") << int(Qt::Key_E) << "mEdit" << "편집";
    QTest::newRow("Alt+V") << int(Qt::Key_V) << "mView" << "보기";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << "mHelp" << "도움말";
    // clang-format on
}

void TestDesktop::menuKeysOpenTheirMenus() {
    QFETCH(int, key);
    QFETCH(QString, menu);
    QFETCH(QString, shown);
    MainFixture f;
    f.start();
    auto* m = f.window->findChild<QMenu*>(menu);
    QVERIFY(m);
    // The title carries an & that marks the mnemonic letter; it is removed before comparing with
    // the visible text.
    QCOMPARE(m->title().remove('&'), shown);
    QVERIFY(!m->isVisible());
    // Sent to the focused widget, as real typing would be, so the test also covers the key getting
    // from there to the menu bar.
    QTest::keyClick(ui::focused(), Qt::Key(key), Qt::AltModifier);
    QTRY_VERIFY(m->isVisible());
    QCOMPARE(f.window->menuBar()->activeAction(), m->menuAction());
    // Closes the popup again, so it isn't left open when the fixture is destroyed.
    QTest::keyClick(m, Qt::Key_Escape);
    QTRY_VERIFY(!m->isVisible());
}

void TestDesktop::quitEndsAtTheEndOfFile() {
    MainFixture f;
    f.start();
    const QMenu* file = f.get<QMenu>("mFile");
    const QList<QAction*> entries = file->actions();
    QCOMPARE(entries[0]->text(), QString("계정초기화"));
    QCOMPARE(entries[1]->text(), QString("아이템초기화"));
    // The last entry is quit, so the one before it must be the separator that sets it apart.
    QVERIFY(entries[entries.size() - 2]->isSeparator());
    QAction* quit = entries.last();
    QCOMPARE(quit->objectName(), QString("mQuit"));
    QCOMPARE(quit->text(), QString("끝내기"));
    QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Ctrl+Q from the editor ends the program too: both windows close.
    ui::click(f.get<QPushButton>("CmdCnameInsert"));
    QTRY_VERIFY(f.window->editor() && f.window->editor()->isVisible());
    // QPointer turns null when the editor is deleted, so the later check waits for its destruction
    // and not merely for it to be hidden.
    QPointer<FrmCname> editor = f.window->editor();
    editor->activateWindow();
    // focusWidget() is null while no window of the application is active, so the key press has to
    // wait for this.
    QVERIFY(QTest::qWaitForWindowActive(editor));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!f.window->isVisible());
    QTRY_VERIFY(!editor);
    QVERIFY(f.boxes.unexpected().isEmpty());
}

void TestDesktop::shortcutListNamesEveryKey() {
    MainFixture f;
    f.start();
    f.get<QAction>("mShortcuts")->trigger();
    QTRY_VERIFY(topLevel<QDialog>("ShortcutList"));
    const QStringList rows =
        tableRows(ui::find<QTableWidget>(topLevel<QDialog>("ShortcutList"), "shortcutTable"));
    // Native text differs by platform, so the expected string is produced the same way instead of
    // being written out as "Ctrl+Q".
    const QString ctrlQ = QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText);
    for (const QString& want :
         {QString("Alt+F = File 메뉴 열기"), QString("Alt+H = 도움말 메뉴 열기"),
          ctrlQ + " = File > 끝내기", QString("Enter = 입력할 아이템 명 칸에서: 아이템 입력")})
        QVERIFY2(rows.contains(want), qPrintable(rows.join("\n")));
    // Every entry that has a key is listed, whichever menu it is in.
    for (const QAction* a : f.window->findChildren<QAction*>())
        if (!a->shortcut().isEmpty() && !a->text().isEmpty() && !a->menu())
            QVERIFY2(rows.join("\n").contains(a->shortcut().toString(QKeySequence::NativeText)),
                     qPrintable(a->text()));
}

void TestDesktop::aboutBoxShowsTheRealVersionsAndPath() {
    MainFixture f;
    f.start();
    f.get<QAction>("mAbout")->trigger();
    QTRY_VERIFY(topLevel<QDialog>("AboutBox"));
    QDialog* about = topLevel<QDialog>("AboutBox");
    QCOMPARE(about->windowTitle(), QString("Vesk_Item 정보"));
    // The two literals are joined at compile time, so VESK_VERSION has to be a string literal.
    QCOMPARE(ui::find<QLabel>(about, "version")->text(), QString("Vesk_Item " VESK_VERSION));
    auto* path = ui::find<QLabel>(about, "storePath");
    QCOMPARE(path->text(), QDir::toNativeSeparators(f.store.path()));
    QVERIFY(path->textInteractionFlags() & Qt::TextSelectableByMouse);
    const QString libraries = ui::find<QLabel>(about, "libraries")->text();
    // qVersion() and sqlite3_libversion() report the libraries loaded at run time, which may
    // differ from the headers compiled against.
    QVERIFY2(libraries.contains(QString("Qt ") + qVersion()), qPrintable(libraries));
    QVERIFY2(libraries.contains(QString("SQLite ") + sqlite3_libversion()), qPrintable(libraries));
    QVERIFY(ui::find<QLabel>(about, "licence")->text().contains("MIT"));

    // Must exist before the click, or the URL would go to the desktop's real file manager.
    UrlCatcher catcher;
    ui::click(ui::find<QPushButton>(about, "openStoreFolder"));
    QCOMPARE(catcher.opened,
             QList<QUrl>{QUrl::fromLocalFile(QFileInfo(f.store.path()).absolutePath())});

    // Asked again, the open box comes to the front instead of a second one.
    f.get<QAction>("mAbout")->trigger();
    // Counts hidden dialogs as well, so a second box would be noticed even if it never became
    // visible.
    QCOMPARE(f.window->findChildren<QDialog*>("AboutBox").size(), 1);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because classes using Q_OBJECT are defined in this source file.
QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
