#include "toolkit/pick_list.h"

#include "toolkit/pick_guard.h"
#include "toolkit/text_input.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringListModel>

namespace toolkit {

namespace {
QStringListModel* listModel(const QComboBox* combo) {
    return qobject_cast<QStringListModel*>(combo->model());
}
} // namespace

void setUpPickList(QComboBox* combo, const QString& initialText) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: what the user types is what is stored.
    combo->setCompleter(nullptr);
    combo->setModel(new QStringListModel(combo));
    combo->setMaxVisibleItems(20);
    combo->setEditText(initialText);
    setUpTextField(combo->lineEdit());
    // The box hands its input method events to its text field directly.
    watchComposition(combo);
    new PickGuard(combo);
}

void setEntries(QComboBox* combo, const QStringList& entries) {
    replaceEntries(combo, entries, combo->currentText());
}

void replaceEntries(QComboBox* combo, const QStringList& entries, const QString& text) {
    const QSignalBlocker block(combo);
    // The same list again is no reset: the box's popup and search keep what they built.
    QStringListModel* model = listModel(combo);
    if (model->stringList() != entries)
        model->setStringList(entries);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void appendEntries(QComboBox* combo, const QStringList& more) {
    if (more.isEmpty())
        return;
    setEntries(combo, entries(combo) + more);
}

QStringList entries(const QComboBox* combo) {
    return listModel(combo)->stringList();
}

void empty(QComboBox* combo) {
    const QSignalBlocker block(combo);
    listModel(combo)->setStringList({});
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

} // namespace toolkit
