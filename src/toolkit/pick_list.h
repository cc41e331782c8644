#pragma once

#include <QStringList>

class QComboBox;

namespace toolkit {

// An editable drop-down whose list is never sorted and never takes what the user types, and
// whose text has no length limit. Its Click is toolkit::picks(combo)->picked().
void setUpPickList(QComboBox* combo, const QString& initialText);

// Replaces the entries; the text shown stays as it was.
void setEntries(QComboBox* combo, const QStringList& entries);
// Replaces the entries and shows `text`, as empty and then setEntries would.
void replaceEntries(QComboBox* combo, const QStringList& entries, const QString& text = {});
// Replaces the entries with the texts of `from` at `places`, in that order, and shows `text`.
// The box keeps `from` itself: a part of a long list costs no copy of its texts.
void replaceEntries(QComboBox* combo, const QStringList& from, const QList<int>& places,
                    const QString& text = {});
// Adds entries after those listed; the text shown stays as it was.
void appendEntries(QComboBox* combo, const QStringList& entries);
QStringList entries(const QComboBox* combo);
// Removes the entries and the text.
void empty(QComboBox* combo);

} // namespace toolkit
