#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace toolkit {

// Every message box of the program goes through here. Both kinds carry the title Vesk_Item.
class MessageBox {
public:
    enum class Kind { Information, Question };
    enum Answer { Ok, Yes, No };

    // The message and an OK button, no icon.
    static void information(QWidget* parent, const QString& text);
    // The message, Yes and No, the question icon. True only for Yes. Enter gives the default.
    static bool question(QWidget* parent, const QString& text, Answer defaultAnswer = Yes);

    static const QString& title();

    // For tests: while a script is installed, no box is shown. Each box takes the next queued
    // answer and is recorded; a box for which no answer was queued is recorded as unexpected,
    // answered No (an information box, OK), and the script reports it, so a test fails
    // instead of hanging. Scripts nest: the newest one answers, and when it ends the one
    // before it answers again.
    struct Shown {
        Kind kind;
        QString text;
        Answer defaultAnswer = Ok; // of a question, Yes or No
    };
    class Script {
    public:
        Script();
        ~Script();
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;

        // Queues the answer for the next box: Ok for an information box, Yes or No for a
        // question. A box of the other kind than its queued answer counts as unexpected.
        Script& then(Answer a);
        // Answers every box that finds nothing queued for it: a question with `question`, an
        // information box with OK. Such boxes are recorded, not counted as unexpected.
        Script& otherwise(Answer question);
        const std::vector<Shown>& shown() const { return m_shown; }
        QStringList texts() const;
        // Boxes that came without an answer queued for them, or of the wrong kind.
        const QStringList& unexpected() const { return m_unexpected; }
        bool allAnswered() const { return m_answers.empty(); }
        void clear();

    private:
        friend class MessageBox;
        Answer answer(Kind kind, const QString& text, Answer defaultAnswer = Ok);
        Script* m_previous;
        std::deque<Answer> m_answers;
        std::optional<Answer> m_otherwise;
        std::vector<Shown> m_shown;
        QStringList m_unexpected;
    };

private:
    static Script* s_script;
};

} // namespace toolkit
