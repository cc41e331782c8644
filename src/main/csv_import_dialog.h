#pragma once

#include "store/csv_files.h"

#include <QDialog>

class QRadioButton;

// The preview of an import: how many rows of each kind, how many of them the store holds
// already, the first of them under their columns, and every problem with its file, line and
// reason. It can run the import only when there is no problem and something to store.
class CsvImportDialog : public QDialog {
    Q_OBJECT
public:
    CsvImportDialog(const store::ImportPlan& plan, QWidget* parent);

    // The rows of each kind shown as they will be stored.
    static constexpr int kFirstRows = 10;

    // What to do with the rows the store holds already: skipped unless the user says otherwise.
    store::AlreadyStored alreadyStored() const;

    // One problem in Korean: where and why.
    static QString problemText(const store::ImportProblem& p);
    // A count as the texts of an import write it, with its thousands separators.
    static QString number(qint64 n);

private:
    QRadioButton* m_add = nullptr;
};
