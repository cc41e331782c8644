/*
 * Plays the user for the window tests: MainFixture::start shows the main window on the prepared
 * store, then the helpers send key and mouse events to its widgets and read lists and grids back
 * as strings. Controls are looked up in the shown window, so start() comes first. Failures in the
 * ui helpers are recorded by QTest without throwing, so a test function runs on after a helper has
 * failed.
 */
#include "support/ui.h"

#include "toolkit/pick_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

void MainFixture::start() {
    window = std::make_unique<FrmMain>(store.inventory(), state);
    const store::Status s = window->load();
    if (!s)
        qFatal("load failed: %s", qPrintable(s.engineText()));
    window->showCentred();
    // QApplication::focusWidget() is null while no window is active, so focused() depends on this
    // wait. A timeout just warns.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("window not active");
}

namespace ui {

void detail::failMissing(const char* type, const char* name, const QObject* in,
                         const Where& where) {
    const QString what = QStringLiteral("no %1 named %2 in %3")
                             .arg(QLatin1String(type), QLatin1String(name),
                                  in ? in->objectName() : QStringLiteral("a missing window"));
    QTest::qFail(qPrintable(what), where.file, where.line);
}

// With an empty text the Delete key alone is sent, which leaves the field cleared.
void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeKeys(edit, text);
}

void typeKeys(QWidget* widget, const QString& text) {
    // QTest's own typing knows only ASCII; Hangul arrives as key events carrying their text.
    for (QChar c : text) {
        // Key code 0 leaves the text as the event's sole content. Each UTF-16 unit gets its own
        // press and release, so "김철" makes two pairs.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Needs an editable combo box; lineEdit() is null for others.
void type(QComboBox* combo, const QString& text) {
    type(combo->lineEdit(), text);
}

void pick(QComboBox* combo, const QString& entry) {
    const int i = combo->findText(entry, Qt::MatchExactly);
    // QVERIFY2 and the checks below return from pick() alone, not from the test that called it.
    QVERIFY2(i >= 0, qPrintable("not listed: " + entry));
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex index = view->model()->index(i, 0);
    // visualRect() is in viewport coordinates, so an entry further down a long list must be
    // scrolled into view before its centre can be clicked.
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTRY_VERIFY(!view->isVisible());
    // The closed popup leaves no window active on a headless screen.
    combo->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(combo->window()));
}

QWidget* focused() {
    QWidget* w = QApplication::focusWidget();
    // Maps to the combo box when the focus is in its own line edit; another child is returned as
    // it is, and null when nothing has the focus.
    if (w && qobject_cast<QComboBox*>(w->parentWidget()) &&
        static_cast<QComboBox*>(w->parentWidget())->lineEdit() == w)
        return w->parentWidget();
    return w;
}

void clickRow(toolkit::Grid* grid, int row) {
    // A hidden column has no visible area to click, hence the search for the first shown one.
    int col = 0;
    while (col < grid->cols() && grid->isColumnHidden(col))
        ++col;
    const QModelIndex index = grid->model()->index(row, col);
    grid->scrollTo(index);
    QRect r = grid->visualRect(index);
    // In a grid of 3 rows, row 3 has no valid index, so the click lands 5 pixels from the left and
    // bottom edges.
    if (!index.isValid()) // no such row: click below the last one
        r = QRect(QPoint(5, grid->viewport()->height() - 5), QSize(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

void click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Hidden columns are included, so a cell's position in the line is its grid column number.
QStringList rows(const toolkit::Grid* grid) {
    QStringList out;
    for (int r = 0; r < grid->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->cols(); ++c)
            cells << grid->textMatrix(r, c);
        out << cells.join('|');
    }
    return out;
}

QStringList entries(const QComboBox* combo) {
    return toolkit::entries(combo);
}

} // namespace ui
