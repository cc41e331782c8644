#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

class QComboBox;
class QCompleter;
class QStringListModel;

namespace toolkit {

// Completes an editable combo box as the user types, from the combo box's own entries, by the
// rule of TextSearch. Typing only offers; taking an offer (Enter or a click in the list) sets
// the text, makes that entry current and reports it once through picked().
class SearchCompleter : public QObject {
    Q_OBJECT
public:
    explicit SearchCompleter(QComboBox* combo);

    // The entries that the text typed so far finds, by where it finds them (the whole name
    // first, see TextSearch::Place), and in list order within each place.
    const QStringList& offers() const { return m_offers; }
    QCompleter* completer() const { return m_completer; }
    // Takes the offer as a click in the list would.
    void take(const QString& entry);

signals:
    void picked(const QString& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offer(const QString& typed);
    void rekey();

    QComboBox* m_combo;
    QCompleter* m_completer;
    QStringListModel* m_offerModel;
    QStringList m_offers;
    QStringList m_texts;         // the combo box's entries, by row
    std::vector<QString> m_keys; // of those
    // The rows that the text typed last found, and that text's key.
    std::vector<int> m_found;
    QString m_foundBy;
    bool m_keysStale = true;
};

} // namespace toolkit
