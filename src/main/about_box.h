#pragma once

#include <QDialog>

class QLabel;
class QMainWindow;

// "Vesk_Item 정보": the version, the data file (selectable, with a button that opens its
// folder), the Qt and SQLite versions the program runs on, and the licence.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const QString& storePath, QWidget* parent);
};

// "단축키": every key of the program, read from the menus so that new entries show up.
class ShortcutList : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutList(QMainWindow* window);
};
