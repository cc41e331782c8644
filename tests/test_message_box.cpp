/*
 * Checks how scripted answers to message boxes nest: the script made last answers the next box,
 * and once it ends the one before it takes over. Each script records only the boxes it answered
 * itself, and question() returns true for a scripted Yes.
 */
#include "toolkit/message_box.h"

#include <QTest>

#include <optional>

using toolkit::MessageBox;

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void nestedScriptAnswersThenHandsBack();
    void scriptEndingOutOfTurnLeavesTheOthers();
};

void TestMessageBox::nestedScriptAnswersThenHandsBack() {
    MessageBox::Script outer;
    outer.then(MessageBox::Yes).then(MessageBox::Ok);
    {
        MessageBox::Script inner;
        inner.then(MessageBox::No);
        QVERIFY(!MessageBox::question(nullptr, "안"));
        QCOMPARE(inner.texts(), QStringList{"안"});
        QVERIFY(inner.unexpected().isEmpty());
    }
    QVERIFY(outer.shown().empty());
    QVERIFY(MessageBox::question(nullptr, "밖"));
    MessageBox::information(nullptr, "끝");
    QCOMPARE(outer.texts(), (QStringList{"밖", "끝"}));
    QVERIFY(outer.unexpected().isEmpty());
    QVERIFY(outer.allAnswered());
}

void TestMessageBox::scriptEndingOutOfTurnLeavesTheOthers() {
    MessageBox::Script outer;
    outer.then(MessageBox::Yes);
    // Held in optionals so that middle can end before inner, which plain scoping would not allow.
    // After that inner must still answer, and once it ends too, the box falls to outer.
    std::optional<MessageBox::Script> middle(std::in_place);
    std::optional<MessageBox::Script> inner(std::in_place);
    middle.reset();
    inner->then(MessageBox::Yes);
    QVERIFY(MessageBox::question(nullptr, "안"));
    QCOMPARE(inner->texts(), QStringList{"안"});
    inner.reset();
    QVERIFY(MessageBox::question(nullptr, "밖"));
    QCOMPARE(outer.texts(), QStringList{"밖"});
}

QTEST_MAIN(TestMessageBox)
#include "test_message_box.moc"
