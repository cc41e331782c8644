/*
 * Checks that zooming the main window scales positions, fonts and grid columns by one percentage,
 * and that the percentage is bounded, fitted to a screen and stored. A test builds a MainFixture,
 * starts it, changes the zoom by a call, a Ctrl key or a menu action, then reads back what the
 * widgets report. The helpers at the top find the scrolling area and turn the visible layout into
 * comparable text. Expected numbers are derived from the sizes at 100 %, so values meant as a
 * baseline have to be read before the zoom changes.
 */
#include "support/temp_settings.h"
#include "support/ui.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

// The zoom of "보기": the whole layout and its fonts by one factor, fitted to a screen, kept.

namespace {

QWidget* client(FrmMain& w) {
    return w.findChild<QWidget*>("client");
}

// Null if the central widget is not a scroll area; the callers rely on it being one.
QScrollArea* scroller(FrmMain& w) {
    return qobject_cast<QScrollArea*>(w.centralWidget());
}

// Every widget of the client area with its place, size and font, and the grids' columns and
// rows: what the user sees of the layout.
QStringList layout(FrmMain& w) {
    // Resizes and layout requests still queued are delivered first, or the geometry read below
    // could be stale.
    QCoreApplication::processEvents();
    QList<QWidget*> all{client(w)};
    all += client(w)->findChildren<QWidget*>();
    QStringList out;
    for (const QWidget* x : all) {
        // A pick list's popup is laid out when it opens.
        if (!x->isVisibleTo(&w))
            continue;
        const QRect r = x->geometry();
        // arg() fills the lowest number left, so the calls must stay in the order of the
        // placeholders. WA_SetFont tells a font set on the widget itself from an inherited one, a
        // difference the font's own text does not show.
        QString line = QString("%1 %2 %3,%4 %5x%6 %7 %8")
                           .arg(x->metaObject()->className(), x->objectName())
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(x->font().toString())
                           .arg(x->testAttribute(Qt::WA_SetFont));
        // Column widths and row height are not the geometry of a child widget, so the lines of the
        // children would miss a change in them.
        if (const auto* g = qobject_cast<const toolkit::Grid*>(x)) {
            line += QString(" rows %1").arg(g->verticalHeader()->defaultSectionSize());
            for (int c = 0; c < g->cols(); ++c)
                line += QString(" %1").arg(g->columnWidth(c));
        }
        out << line;
    }
    return out;
}

// Sends Ctrl+key to the widget with the focus, as typing would, and to the window itself when
// nothing has it.
void press(FrmMain& w, Qt::Key key) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QTest::keyClick(to, key, Qt::ControlModifier);
}

// Whether the client area must scroll to show all of it.
bool scrolls(FrmMain& w) {
    QCoreApplication::processEvents();
    // A scroll bar's maximum is the part of the content that does not fit the viewport, so 0 in
    // both directions means all of it shows.
    return scroller(w)->horizontalScrollBar()->maximum() > 0 ||
           scroller(w)->verticalScrollBar()->maximum() > 0;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot with a _data partner runs once for
// each row the partner adds, and builds a new window for it.
class TestZoom : public QObject {
    Q_OBJECT
private slots:
    void placesAndFonts_data();
    void placesAndFonts();
    void gridsScale_data();
    void gridsScale();
    void hundredIsAsMade();
    void keysAndBounds_data();
    void keysAndBounds();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void keptAcrossRestarts();
};

// Both edges are rounded and the size is their difference. 계정삭제 spans 1168 to 1255 at 100 %; at 70
// % that is 817.6 and 878.5, so 818 and 879, which gives a width of 61.
void TestZoom::placesAndFonts_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // clang-format off
    QTest::newRow("50 계정삭제") << 50 << "CmdCnameDel" << QRect(584, 12, 44, 13);
    QTest::newRow("50 FGCName") << 50 << "FGCName" << QRect(424, 28, 205, 445);
    QTest::newRow("50 txtmoveCount") << 50 << "txtmoveCount" << QRect(4, 96, 41, 13);
    QTest::newRow("50 client") << 50 << "client" << QRect(0, 0, 636, 489);
    QTest::newRow("70 계정삭제") << 70 << "CmdCnameDel" << QRect(818, 17, 61, 17);
    QTest::newRow("70 Frame4") << 70 << "Frame4" << QRect(588, 6, 298, 661);
    QTest::newRow("70 Label1") << 70 << "Label1" << QRect(11, 22, 74, 12);
    QTest::newRow("70 client") << 70 << "client" << QRect(0, 0, 890, 685);
    QTest::newRow("100 계정삭제") << 100 << "CmdCnameDel" << QRect(1168, 24, 87, 25);
    QTest::newRow("100 client") << 100 << "client" << QRect(0, 0, 1272, 978);
    QTest::newRow("130 계정삭제") << 130 << "CmdCnameDel" << QRect(1518, 31, 114, 33);
    QTest::newRow("130 FGCName") << 130 << "FGCName" << QRect(1102, 73, 532, 1156);
    QTest::newRow("130 txtmoveCount") << 130 << "txtmoveCount" << QRect(10, 250, 106, 32);
    QTest::newRow("200 계정삭제") << 200 << "CmdCnameDel" << QRect(2336, 48, 174, 50);
    QTest::newRow("200 Frame4") << 200 << "Frame4" << QRect(1680, 16, 850, 1890);
    QTest::newRow("200 client") << 200 << "client" << QRect(0, 0, 2544, 1956);
    // clang-format on
}

// Places scale by their edges; every font, those the controls set themselves too, by the factor.
void TestZoom::placesAndFonts() {
    QFETCH(int, percent);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    MainFixture f;
    f.start();
    auto* w = f.get<QWidget>(qPrintable(name));
    // Read before the zoom, as the size at 100 %. QCOMPARE compares doubles with a small
    // tolerance, so the product below need not match to the last bit.
    const double madePoints = w->font().pointSizeF();
    f.window->setZoomPercent(percent);
    QCOMPARE(f.window->zoomPercent(), percent);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->font().pointSizeF(), madePoints * percent / 100);
}

void TestZoom::gridsScale_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("accountWidth"); // FGCName's 계정명, 1800 twips
    // clang-format off
    QTest::newRow("50") << 50 << 60;
    QTest::newRow("70") << 70 << 84;
    QTest::newRow("100") << 100 << 120;
    QTest::newRow("130") << 130 << 156;
    QTest::newRow("200") << 200 << 240;
    // clang-format on
}

// The grids' columns scale with them, a column the user dragged too, and their rows.
void TestZoom::gridsScale() {
    QFETCH(int, percent);
    QFETCH(int, accountWidth);
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.start();
    toolkit::Grid* g = f.grid("FGCName");
    // The -1 entries leave their columns at the made width, which the check of column 1 relies on;
    // column 3 stands for one dragged to 200 pixels.
    g->setUserWidths({-1, -1, -1, 200});
    const int madeRow = g->rowHeight(0);
    f.window->setZoomPercent(percent);
    QCOMPARE(g->columnWidth(1), accountWidth);
    // Adding 50 before the division rounds to the nearest pixel in whole numbers: at 70 %, (14000
    // + 50) / 100 is 140.
    QCOMPARE(g->columnWidth(3), (200 * percent + 50) / 100);
    // As high as the font needs, which scales too.
    QCOMPARE(g->rowHeight(0) < madeRow, percent < 100);
    QCOMPARE(g->rowHeight(0) > madeRow, percent > 100);
    // Kept as at 100 %, whatever the zoom.
    QCOMPARE(g->userWidths()[3], 200);
}

// Back at 100 % the layout is the one made, to the pixel and the font.
void TestZoom::hundredIsAsMade() {
    MainFixture f;
    f.start();
    const QStringList made = layout(*f.window);
    f.window->setZoomPercent(150);
    // Shows that layout() notices a zoom at all; otherwise the comparison at the end would prove
    // nothing.
    QVERIFY(layout(*f.window) != made);
    // A fixed screen makes the fit independent of the machine. The window has now been above and
    // below 100 %, so rounding errors carried from one zoom to the next would show in the
    // comparison.
    f.window->setScreenArea([] { return QRect(0, 0, 1366, 768); });
    f.window->zoomToFit();
    QVERIFY(f.window->zoomPercent() < 100);
    press(*f.window, Qt::Key_0);
    QCOMPARE(f.window->zoomPercent(), 100);
    const QStringList back = layout(*f.window);
    // Compared before the loop, which indexes both lists by the length of the first.
    QCOMPARE(back.size(), made.size());
    for (int i = 0; i < made.size(); ++i)
        QCOMPARE(back[i], made[i]);
}

// A key goes to the next multiple of ten, not ten further: 73 becomes 80 or 70, never 83 or 63.
// The rows with key 0 test the limits of setZoomPercent itself.
void TestZoom::keysAndBounds_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key"); // with Ctrl; 0 for none
    QTest::addColumn<int>("to");
    // clang-format off
    QTest::newRow("Ctrl+= in") << 100 << int(Qt::Key_Equal) << 110;
    QTest::newRow("Ctrl++ in") << 100 << int(Qt::Key_Plus) << 110;
    QTest::newRow("Ctrl+- out") << 100 << int(Qt::Key_Minus) << 90;
    QTest::newRow("Ctrl+0 as made") << 130 << int(Qt::Key_0) << 100;
    QTest::newRow("in onto the steps") << 73 << int(Qt::Key_Equal) << 80;
    QTest::newRow("out onto the steps") << 73 << int(Qt::Key_Minus) << 70;
    QTest::newRow("in to the top") << 195 << int(Qt::Key_Equal) << 200;
    QTest::newRow("in at the top") << 200 << int(Qt::Key_Equal) << 200;
    QTest::newRow("out to the bottom") << 55 << int(Qt::Key_Minus) << 50;
    QTest::newRow("out at the bottom") << 50 << int(Qt::Key_Minus) << 50;
    QTest::newRow("set below the bottom") << 30 << 0 << 50;
    QTest::newRow("set above the top") << 250 << 0 << 200;
    // clang-format on
}

void TestZoom::keysAndBounds() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    MainFixture f;
    f.start();
    f.window->setZoomPercent(from);
    if (key)
        press(*f.window, Qt::Key(key));
    QCOMPARE(f.window->zoomPercent(), to);
    // The menu actions are disabled exactly at the limit they lead to.
    QCOMPARE(f.window->findChild<QAction*>("mZoomIn")->isEnabled(), to < 200);
    QCOMPARE(f.window->findChild<QAction*>("mZoomOut")->isEnabled(), to > 50);
}

// A range, because the menu and the frame take some of the screen too: 768 / 978 would allow 78 %
// for the client area alone. At 200 % the client area is 2544x1956, which fits 3840x2160, so the
// upper limit decides. At 50 % it is still 489 high, more than 480, so the lower one does.
void TestZoom::fitsTheScreen_data() {
    QTest::addColumn<QRect>("room");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // clang-format off
    QTest::newRow("1366x768") << QRect(0, 0, 1366, 768) << 60 << 75;
    QTest::newRow("1280x1024") << QRect(0, 0, 1280, 1024) << 95 << 100;
    QTest::newRow("1600x1000, right of another") << QRect(1366, 0, 1600, 1000) << 90 << 100;
    QTest::newRow("3840x2160") << QRect(0, 0, 3840, 2160) << 200 << 200;
    QTest::newRow("640x480") << QRect(0, 0, 640, 480) << 50 << 50;
    // clang-format on
}

// The largest factor at which nothing scrolls: all of the window on the screen, 계정삭제 in view.
void TestZoom::fitsTheScreen() {
    QFETCH(QRect, room);
    QFETCH(int, low);
    QFETCH(int, high);
    MainFixture f;
    f.start();
    f.window->setScreenArea([room] { return room; });
    f.window->findChild<QAction*>("mZoomFit")->trigger();
    const int fit = f.window->zoomPercent();
    QVERIFY2(fit >= low && fit <= high, qPrintable(QString::number(fit)));
    // Retried while events run, since moving and resizing a window may take effect later.
    QTRY_VERIFY(room.contains(f.window->frameGeometry()));
    // At the lower limit the layout may still be larger than the screen, so scrolling is allowed
    // there.
    if (fit > 50) {
        QTRY_VERIFY(!scrolls(*f.window));
        auto* del = f.get<QPushButton>("CmdCnameDel");
        const QRect shown(del->mapToGlobal(QPoint()), del->size());
        QVERIFY(room.contains(shown));
        // Being on the screen is not enough: the scroll area could still clip the button, so it is
        // checked against the viewport in the same global coordinates.
        const QRect viewport(scroller(*f.window)->viewport()->mapToGlobal(QPoint()),
                             scroller(*f.window)->viewport()->size());
        QVERIFY(viewport.contains(shown));
    }
    // One percent more must scroll, which proves the fit is the largest. At 200 there is no larger
    // zoom to try. The window itself must still stay within the screen.
    if (fit < 200) {
        f.window->setZoomPercent(fit + 1);
        QTRY_VERIFY(scrolls(*f.window));
        QVERIFY(room.contains(f.window->frameGeometry()));
    }
}

// The factor is the window's setting: the next start lays out with it.
void TestZoom::keptAcrossRestarts() {
    // Declared outside the blocks so that it outlives all three windows; each block destroys its
    // window before the next one starts and reads the setting.
    TempSettings settings;
    {
        MainFixture f;
        f.start();
        for (int i = 0; i < 3; ++i)
            press(*f.window, Qt::Key_Equal);
        QCOMPARE(f.window->zoomPercent(), 130);
        // Already stored before the window closes.
        QCOMPARE(settings.settings().value("FrmMain/zoom").toInt(), 130);
        f.window->close();
    }
    double madePoints = 0;
    {
        MainFixture f;
        f.start();
        QCOMPARE(f.window->zoomPercent(), 130);
        QCOMPARE(f.get<QWidget>("CmdCnameDel")->geometry(), QRect(1518, 31, 114, 33));
        QCOMPARE(f.get<QWidget>("client")->size(), QSize(1654, 1271));
        // This window started at 130 %, so its font after Ctrl+0 must equal that of the last
        // window, which starts at 100 %.
        press(*f.window, Qt::Key_0);
        madePoints = f.grid("FGCName")->font().pointSizeF();
        f.window->close();
    }
    MainFixture f;
    f.start();
    QCOMPARE(f.window->zoomPercent(), 100);
    QCOMPARE(f.get<QWidget>("CmdCnameDel")->geometry(), QRect(1168, 24, 87, 25));
    QCOMPARE(f.grid("FGCName")->font().pointSizeF(), madePoints);
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestZoom)
#include "test_zoom.moc"
