#pragma once

#include <QFont>
#include <QObject>
#include <QStringList>

#include <vector>

class QComboBox;
class QCompleter;
class QStringListModel;

namespace toolkit {

// Completes an editable combo box as the user types, from the combo box's own entries, by the
// rule of TextSearch. Typing only offers; taking an offer (Enter or a click in the list) sets
// the text, makes that entry current and reports it once through picked(). The list is as wide
// as its longest offer, up to the screen's width; an offer cut there loses its middle, not its
// end, and shows its whole text as its tooltip.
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
    // Where the list goes, under the box and as wide as the offers need.
    QRect popupRect(const std::vector<int>& offerRows) const;

    QComboBox* m_combo;
    QCompleter* m_completer;
    QStringListModel* m_offerModel;
    QStringList m_offers;
    QStringList m_texts;         // the combo box's entries, by row
    std::vector<QString> m_keys; // of those
    std::vector<int> m_lengths;  // of those, wide characters counted twice
    // Of those, as the list draws them in m_widthsFont; -1 until measured.
    mutable std::vector<int> m_widths;
    mutable QFont m_widthsFont;
    // The rows that the text typed last found, and that text's key.
    std::vector<int> m_found;
    QString m_foundBy;
    bool m_keysStale = true;
};

} // namespace toolkit
