#pragma once

#include "app/startup.h"
#include "toolkit/message_box.h"

#include <QStringList>

class QWidget;

// The program started by app::start on a data file of the test's choosing, every box answered
// by the script.
class Running {
public:
    explicit Running(const QString& path);
    ~Running();

    toolkit::MessageBox::Script boxes;
    app::Session session;
    bool started = false;

    FrmMain& window() const { return *session.window; }
    // A control of the main window or of the open editor, by object name; a missing one, or
    // one of another type, ends the test with its name.
    template <class T> T* get(const char* name) const {
        T* w = qobject_cast<T*>(find(name));
        if (!w)
            qFatal("%s is no %s", name, T::staticMetaObject.className());
        return w;
    }

private:
    QWidget* find(const char* name) const;
};

struct SeedCharacter {
    QString account, name;
};
struct SeedItem {
    QString owner, item;
    qint64 quantity;
    QString category;
};
// Creates a store at path holding these rows; fails the test run if it cannot.
void seedStore(const QString& path, const QList<SeedCharacter>& characters,
               const QList<SeedItem>& items);

// Both tables, every row and column quoted, read through a connection of its own.
QStringList snapshot(const QString& path);

// The bytes of a file; empty when it cannot be read.
QByteArray fileBytes(const QString& path);

// A store whose index of holdings by character has leaves below its root: 가나 (with 검 and
// 포션) and 다라 in its first leaves, thousands of 필러's holdings after them.
void seedDeepIndexStore(const QString& path);
// Spoils the last leaf of that index. Nothing the window reads before 필러 is picked touches
// it: only a check of the whole file sees it. False when the index is not as expected.
bool damageDeepIndex(const QString& path);

#ifdef __linux__
// Sets or clears a file's or folder's immutable flag (root only): even root then cannot write,
// rename or delete it, which is how these tests make a file the program cannot change.
bool setImmutable(const QString& path, bool on);
#endif
