#include "main/frm_main.h"

#include "toolkit/layout_zoom.h"
#include "toolkit/window_geometry.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

// The zoom of "보기": every control's place and size and the fonts, by one factor, so that the
// window fits a screen smaller than the one it was laid out for. Kept with the window's
// settings.

namespace {
const QString kZoomKey = QStringLiteral("FrmMain/zoom");
constexpr int kNoteMs = 3000;
} // namespace

void FrmMain::buildZoom() {
    auto* client = findChild<QWidget*>(QStringLiteral("client"));
    // The controls and frames of the client area, and the controls in the frames.
    QList<QWidget*> placed;
    for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        placed << w;
        if (qobject_cast<QGroupBox*>(w))
            placed << w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    }
    m_zoom = std::make_unique<toolkit::LayoutZoom>(client, placed);

    auto* mView = findChild<QMenu*>(QStringLiteral("mView"));
    mView->addSeparator();
    const auto entry = [&](const char* name, const QString& text, QList<QKeySequence> keys) {
        QAction* a = mView->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        return a;
    };
    // Ctrl+= as well: the key that bears "+" without Shift.
    mZoomIn =
        entry("mZoomIn", QStringLiteral("확대"),
              {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    mZoomOut = entry("mZoomOut", QStringLiteral("축소"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    mZoomReset =
        entry("mZoomReset", QStringLiteral("원래 크기"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
    mZoomFit = entry("mZoomFit", QStringLiteral("창에 맞추기"), {});
    connect(mZoomIn, &QAction::triggered, this,
            [this] { setZoomPercent(toolkit::LayoutZoom::stepIn(zoomPercent())); });
    connect(mZoomOut, &QAction::triggered, this,
            [this] { setZoomPercent(toolkit::LayoutZoom::stepOut(zoomPercent())); });
    connect(mZoomReset, &QAction::triggered, this, [this] { setZoomPercent(100); });
    connect(mZoomFit, &QAction::triggered, this, &FrmMain::zoomToFit);

    // The factor of the last run, before the window is first placed.
    if (const QSettings* settings = toolkit::WindowGeometry::settings())
        m_zoom->setPercent(settings->value(kZoomKey, 100).toInt());
    updateZoomEntries();
}

int FrmMain::zoomPercent() const {
    return m_zoom->percent();
}

void FrmMain::updateZoomEntries() {
    mZoomIn->setEnabled(zoomPercent() < toolkit::LayoutZoom::kMaxPercent);
    mZoomOut->setEnabled(zoomPercent() > toolkit::LayoutZoom::kMinPercent);
}

QRect FrmMain::screenArea() const {
    if (m_screenArea)
        return m_screenArea();
    const QScreen* s = screen();
    return s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
}

QSize FrmMain::zoomChrome() const {
    const QSize frame = frameGeometry().size() - size();
    // Once laid out, as the window holds them; before, as they would be.
    const QSize bars =
        testAttribute(Qt::WA_WState_Visible)
            ? size() - centralWidget()->size()
            : QSize(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    return frame + bars;
}

void FrmMain::setZoomPercent(int percent) {
    const QSize chrome = zoomChrome();
    m_zoom->setPercent(percent);
    updateZoomEntries();
    if (QSettings* settings = toolkit::WindowGeometry::settings())
        settings->setValue(kZoomKey, zoomPercent());
    statusBar()->showMessage(QStringLiteral("화면 배율 %1%").arg(zoomPercent()), kNoteMs);
    if (!isVisible() || isMaximized() || isFullScreen())
        return;
    // The window takes the client area's new size, as far as its screen allows, and stays on
    // that screen.
    const QRect room = screenArea();
    const QSize frame = frameGeometry().size() - size();
    const QSize inner =
        (m_zoom->areaSize(zoomPercent()) + chrome - frame).boundedTo(room.size() - frame);
    QRect outer(frameGeometry().topLeft(), inner + frame);
    if (outer.right() > room.right())
        outer.moveRight(room.right());
    if (outer.bottom() > room.bottom())
        outer.moveBottom(room.bottom());
    outer.moveLeft(std::max(outer.left(), room.left()));
    outer.moveTop(std::max(outer.top(), room.top()));
    resize(inner);
    move(outer.topLeft());
}

void FrmMain::zoomToFit() {
    setZoomPercent(m_zoom->fitPercent(screenArea().size(), zoomChrome()));
}
