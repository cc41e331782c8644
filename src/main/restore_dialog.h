#pragma once

#include <QDateTime>
#include <QDialog>

class QTreeWidget;
class QPushButton;

// The list of backups to restore from: when each was taken and why, and how many characters
// and holdings it holds. Choosing one emits chosen(); the restore itself is the window's.
class RestoreDialog : public QDialog {
    Q_OBJECT
public:
    RestoreDialog(const QString& storePath, QWidget* parent);

signals:
    void chosen(const QString& path, const QDateTime& taken);

private:
    void choose();

    QTreeWidget* m_list = nullptr;
    QPushButton* m_restore = nullptr;
};
