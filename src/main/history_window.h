#pragma once

#include "store/history.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// "변경 기록": the steps kept in the store, newest first, with the undone ones marked. It
// follows every change while it is open; undoing up to a step is the main window's to do.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(store::History& history, QWidget* parent);

    void reload();
    // The step of a row of the list; 0 for none.
    qint64 stepAt(int row) const;

signals:
    void undoThroughRequested(qint64 stepId);

private:
    void updateButton();

    store::History& m_history;
    QLabel* m_note = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_undoHere = nullptr;
};
