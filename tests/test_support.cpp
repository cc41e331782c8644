/*
 * The test program starts itself as a child with --cases, which runs a class that holds a failing
 * case, and judges the child by its exit status, exit code and output. The expected failure so
 * stays in the child, and the parent passes when it is reported as foreseen.
 */
#include "support/ui.h"

#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cstring>

// Run with --cases: a missing widget fails its own case, and the case after it still runs.
class FindCases : public QObject {
    Q_OBJECT
private slots:
    void missingWidget() {
        QWidget window;
        window.setObjectName("Window");
        QPushButton* button = ui::find<QPushButton>(&window, "CmdMissing");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(ui::find<QPushButton>(&window, "CmdMissing"), button);
    }
    void nextCase() { QVERIFY(true); }
};

class TestSupport : public QObject {
    Q_OBJECT
private slots:
    void missingWidgetFailsOnlyItsCase() {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--cases"});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // qExec returns the number of failed cases, so 1 means that nextCase passed.
        QVERIFY2(child.exitCode() == 1, qPrintable(out));
        QVERIFY2(out.contains("FAIL!  : FindCases::missingWidget() no QPushButton named "
                              "CmdMissing in Window"),
                 qPrintable(out));
        // Found once, so the case ended at its first find; the second find would have reported
        // again.
        QCOMPARE(out.count("no QPushButton named"), 1);
        QVERIFY2(out.contains("PASS   : FindCases::nextCase()"), qPrintable(out));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--cases") == 0) {
        FindCases cases;
        // A count of 1 keeps --cases from Qt Test, which would reject it as an unknown option.
        return QTest::qExec(&cases, 1, argv);
    }
    TestSupport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_support.moc"
