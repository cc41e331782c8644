/*
 * Asks the user through a modal box, or takes the answer from a script while one is installed.
 * Scripts form a stack linked through m_previous with s_script at its head: the constructor pushes
 * and the destructor unlinks. Both box functions look at the head first, and its answer method
 * records the box and draws on the queue.
 */
#include "toolkit/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>

namespace toolkit {

MessageBox::Script* MessageBox::s_script = nullptr;

const QString& MessageBox::title() {
    static const QString t = QStringLiteral("Vesk_Item");
    return t;
}

void MessageBox::information(QWidget* parent, const QString& text) {
    if (s_script) {
        s_script->answer(Kind::Information, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    box.exec();
}

bool MessageBox::question(QWidget* parent, const QString& text, Answer defaultAnswer) {
    if (s_script)
        return s_script->answer(Kind::Question, text, defaultAnswer) == Yes;
    QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("예(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("아니요(&N)"));
    // Any default but No, Ok included, puts Enter on Yes.
    box.setDefaultButton(defaultAnswer == No ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

MessageBox::Script::Script() : m_previous(s_script) {
    s_script = this;
}

// Walks the links rather than the scripts, so head and middle come out alike: with A, B and C
// installed in that order, ending B leaves C pointing at A.
MessageBox::Script::~Script() {
    // Usually the newest script ends first; one that ends out of turn is unlinked where it is.
    for (Script** at = &s_script; *at; at = &(*at)->m_previous)
        if (*at == this) {
            *at = m_previous;
            return;
        }
}

MessageBox::Script& MessageBox::Script::then(Answer a) {
    m_answers.push_back(a);
    return *this;
}

MessageBox::Script& MessageBox::Script::otherwise(Answer question) {
    m_otherwise = question;
    return *this;
}

QStringList MessageBox::Script::texts() const {
    QStringList t;
    for (const Shown& s : m_shown)
        t << s.text;
    return t;
}

// The standing answer given to otherwise stays in force.
void MessageBox::Script::clear() {
    m_answers.clear();
    m_shown.clear();
    m_unexpected.clear();
}

MessageBox::Answer MessageBox::Script::answer(Kind kind, const QString& text,
                                              Answer defaultAnswer) {
    m_shown.push_back({kind, text, defaultAnswer});
    const Answer fallback = kind == Kind::Question ? No : Ok;
    if (m_answers.empty()) {
        if (m_otherwise)
            return kind == Kind::Question ? *m_otherwise : Ok;
        m_unexpected << text;
        return fallback;
    }
    const Answer a = m_answers.front();
    const bool fits = (kind == Kind::Question) == (a != Ok);
    // The answer that does not fit stays queued for the next box, so allAnswered remains false;
    // the standing answer is not consulted here.
    if (!fits) {
        m_unexpected << text;
        return fallback;
    }
    m_answers.pop_front();
    return a;
}

} // namespace toolkit
