#include "toolkit/pick_list.h"

#include "toolkit/pick_guard.h"
#include "toolkit/text_input.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QLineEdit>

namespace toolkit {

namespace {

// A box's entries: a list of texts whole, or the texts of some of its places. A box that shows
// a part of a long list holds the list itself and the places, so that no text is copied for it.
class EntryModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_whole ? m_from.size() : m_places.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() ||
            (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return text(index.row());
    }

    const QString& text(qsizetype row) const { return m_from.at(m_whole ? row : m_places.at(row)); }
    QStringList list() const {
        if (m_whole)
            return m_from;
        QStringList out;
        out.reserve(m_places.size());
        for (const int place : m_places)
            out << m_from.at(place);
        return out;
    }
    // The same texts in the same order, however they are held.
    bool holds(const QStringList& from, const QList<int>* places) const {
        const bool whole = places == nullptr;
        if (m_from.isSharedWith(from) && m_whole == whole && (whole || m_places == *places))
            return true;
        const qsizetype n = whole ? from.size() : places->size();
        if (n != rowCount())
            return false;
        for (qsizetype i = 0; i < n; ++i)
            if (text(i) != from.at(whole ? i : places->at(i)))
                return false;
        return true;
    }
    void set(const QStringList& from, const QList<int>* places) {
        beginResetModel();
        m_from = from;
        m_whole = places == nullptr;
        m_places = m_whole ? QList<int>() : *places;
        endResetModel();
    }

private:
    QStringList m_from;
    QList<int> m_places; // into m_from, unless whole
    bool m_whole = true;
};

EntryModel* listModel(const QComboBox* combo) {
    return dynamic_cast<EntryModel*>(combo->model());
}

void replace(QComboBox* combo, const QStringList& from, const QList<int>* places,
             const QString& text) {
    const QSignalBlocker block(combo);
    // The same list again is no reset: the box's popup and search keep what they built.
    EntryModel* model = listModel(combo);
    if (!model->holds(from, places))
        model->set(from, places);
    // A field that shows the text as setting it would leave it, with no entry picked, is not
    // set again: that would only paint it, and the box and the frame behind it, once more.
    const QLineEdit* field = combo->lineEdit();
    if (combo->currentIndex() == -1 && field && field->completer() == nullptr &&
        field->text() == text && field->cursorPosition() == text.size() &&
        !field->hasSelectedText() && !field->isModified() && !field->isUndoAvailable() &&
        !field->isRedoAvailable())
        return;
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

} // namespace

void setUpPickList(QComboBox* combo, const QString& initialText) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: what the user types is what is stored.
    combo->setCompleter(nullptr);
    combo->setModel(new EntryModel(combo));
    combo->setMaxVisibleItems(20);
    combo->setEditText(initialText);
    setUpTextField(combo->lineEdit());
    // The box hands its input method events to its text field directly.
    watchComposition(combo);
    new PickGuard(combo);
}

void setEntries(QComboBox* combo, const QStringList& entries) {
    replace(combo, entries, nullptr, combo->currentText());
}

void replaceEntries(QComboBox* combo, const QStringList& entries, const QString& text) {
    replace(combo, entries, nullptr, text);
}

void replaceEntries(QComboBox* combo, const QStringList& from, const QList<int>& places,
                    const QString& text) {
    replace(combo, from, &places, text);
}

void appendEntries(QComboBox* combo, const QStringList& more) {
    if (more.isEmpty())
        return;
    setEntries(combo, entries(combo) + more);
}

QStringList entries(const QComboBox* combo) {
    return listModel(combo)->list();
}

void empty(QComboBox* combo) {
    const QSignalBlocker block(combo);
    listModel(combo)->set({}, nullptr);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

} // namespace toolkit
