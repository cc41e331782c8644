#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QWidget;

namespace toolkit {

// A progress dialog for work that cannot tell how far it is: shown only once the work has
// taken half a second, kept up to date by tick(), gone with the object. The user cannot act
// meanwhile; the windows are only repainted.
class Busy {
public:
    Busy(QWidget* parent, QString text);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    void tick();
    bool shown() const { return m_dialog != nullptr; }

private:
    QWidget* m_parent;
    QString m_text;
    QElapsedTimer m_clock;
    qint64 m_lastPaint = 0;
    QPointer<QProgressDialog> m_dialog;
};

} // namespace toolkit
