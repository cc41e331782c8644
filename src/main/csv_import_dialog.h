#pragma once

#include "store/csv_files.h"

#include <QDialog>

// The preview of an import: how many rows of each kind, the first of them, and every problem
// with its file, line and reason. It can run the import only when there is no problem.
class CsvImportDialog : public QDialog {
    Q_OBJECT
public:
    CsvImportDialog(const store::ImportPlan& plan, QWidget* parent);

    // The rows of each kind shown as they will be stored.
    static constexpr int kFirstRows = 10;

    // One problem in Korean: where and why.
    static QString problemText(const store::ImportProblem& p);
};
