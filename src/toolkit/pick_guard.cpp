#include "toolkit/pick_guard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace toolkit {

PickGuard::PickGuard(QComboBox* combo) : QObject(combo), m_combo(combo) {
    // A wheel passing over the box on its way down the window takes no focus either.
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->installEventFilter(this);
    if (QLineEdit* edit = combo->lineEdit())
        edit->installEventFilter(this);
    watchList();
    // The box says `activated` also for Enter in its text and for leaving it with a text that
    // matches an entry; only what armed the guard just before counts.
    connect(combo, &QComboBox::activated, this, [this] {
        if (!m_armed)
            return;
        m_armed = false;
        emit picked();
    });
}

void PickGuard::watchList() {
    QAbstractItemView* list = m_combo->view();
    if (list == m_list)
        return;
    m_list = list;
    m_viewport = list->viewport();
    // Installed after the box's own handling of its list, so seen before it.
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
}

bool PickGuard::eventFilter(QObject* watched, QEvent* event) {
    // By the pointers kept, not through the box: the list still sends events while the box
    // deletes it.
    const bool inList = watched == m_list || watched == m_viewport;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (inList)
            m_armed = true;
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool alt = key->modifiers() & Qt::AltModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            m_armed = inList;
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            m_armed = inList || (!ctrl && !alt);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            m_armed = true;
            break;
        default:
            break;
        }
        break;
    }
    case QEvent::FocusOut:
        if (!inList)
            m_armed = false;
        break;
    case QEvent::Wheel:
        // Over the open list the list scrolls as usual; over the closed box the event goes on
        // to the box's parents.
        if (!inList && !m_list->isVisible()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

PickGuard* picks(QComboBox* combo) {
    return combo->findChild<PickGuard*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace toolkit
