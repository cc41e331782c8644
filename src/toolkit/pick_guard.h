#pragma once

#include <QObject>

class QComboBox;
class QWidget;

namespace toolkit {

// Tells a pick from the rest of what a combo box does. picked() comes when the user picks an
// entry: in the open list, by mouse or keys, or with the arrow keys in the focused box. Enter
// in the text or leaving the box is no pick, even when the text matches an entry; the wheel
// over a closed box goes on to what holds it, so the window scrolls instead of the box
// changing under the pointer, and it takes no focus on the way.
class PickGuard : public QObject {
    Q_OBJECT
public:
    explicit PickGuard(QComboBox* combo);

signals:
    void picked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchList();
    QComboBox* m_combo;
    QWidget* m_list = nullptr;
    QObject* m_viewport = nullptr;
    bool m_armed = false;
};

// The guard that setUpPickList gave the box.
PickGuard* picks(QComboBox* combo);

} // namespace toolkit
