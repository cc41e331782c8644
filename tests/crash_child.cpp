// Runs random item and account actions through the main window's handlers on a store, for
// ever, until it is killed. Before each action it writes its intent to a journal and after
// the handler returns that it is done, each line synced to disk:
//   crash_child STORE JOURNAL SEED
#include "crash_model.h"
#include "crash_start.h"

#include "app/startup.h"
#include "editor/frm_cname.h"
#include "toolkit/grid.h"
#include "toolkit/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using toolkit::MessageBox;

namespace {

// These eight names bound what one owner can hold, since an entry takes only a name the owner
// lacks. Two of them carry quote characters, which thereby pass through the fields, the store and
// the journal.
const QStringList kItems = {"검", "포션", "it's", "활", "방패", "\"보석\"", "깃털", "화살"};
// An entry and a modification need a category with a name.
const QStringList kCategories = {"무기", "소모", "기타"};

CrashAction action(CrashAction::Kind kind, const QString& owner, const QString& item = {},
                   const QString& other = {}, const QString& category = {}, qint64 quantity = 0) {
    return {kind, owner, item, other, category, quantity};
}

// Keeps a model beside the real store: next() chooses from the model, run() works the window, and
// step() holds the store against what the model predicts.
class Driver {
public:
    // The session must outlive the driver. The journal descriptor stays the caller's; nothing here
    // closes it.
    Driver(app::Session& s, int journal, quint32 seed)
        : m_s(s), m_journal(journal), m_random(seed) {}

    // Must succeed before the first step(), because next() chooses from m_model and step()
    // predicts from it.
    bool start() {
        QString error;
        m_model = readModel(m_s.db.handle(), &error);
        if (!error.isEmpty())
            std::fprintf(stderr, "crash_child: %s\n", qPrintable(error));
        return error.isEmpty();
    }

    void step() {
        const CrashAction a = next();
        log(QStringLiteral("I\t%1\t").arg(++m_count) + a.toLine());
        m_boxes.clear();
        run(a);
        QString error;
        const Model now = readModel(m_s.db.handle(), &error);
        // The prediction moves a copy of the history; m_history takes it over only when the store
        // agrees.
        ModelHistory history = m_history;
        const Model want = history.apply(m_model, a);
        // A message box that was not scripted, or an answer left over, outranks a mismatch. Line
        // breaks in the texts become spaces because the journal holds one record a line.
        if (!m_boxes.unexpected().isEmpty() || !m_boxes.allAnswered())
            error = m_boxes.texts().join(" / ").replace(u'\n', u' ');
        else if (error.isEmpty() && now != want)
            error = "the store is not as the action makes it: " + describe(now) + " | " +
                    describe(want);
        if (error.isEmpty()) {
            log(QStringLiteral("D\t%1").arg(m_count));
            m_model = want;
            m_history = history;
        } else {
            // After a failure the run goes on from what the store really holds. With the history
            // emptied, next() picks no undo until a later action has made a step.
            log(QStringLiteral("F\t%1\t").arg(m_count) + error);
            m_model = now;
            m_history = {};
        }
    }

private:
    template <class T> T* get(QObject* in, const char* name) const {
        T* w = in->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("crash_child: no control %s", name);
        return w;
    }
    template <class T> T* main(const char* name) const { return get<T>(m_s.window.get(), name); }
    FrmMain& window() const { return *m_s.window; }

    int below(int n) { return int(m_random.bounded(quint32(n))); }
    // Needs a list that is not empty: below(n) gives 0 to n - 1, so for an empty list index 0
    // would already lie outside.
    template <class L> auto pick(const L& list) { return list[below(int(list.size()))]; }

    void log(const QString& line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        // A short write counts as a failure too, so the run never goes on after half a line.
        if (write(m_journal, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
            fsync(m_journal) != 0)
            qFatal("crash_child: cannot write the journal");
    }

    // An action that the program must carry out, chosen from what the store holds.
    CrashAction next() {
        const QStringList names = m_model.characters.keys();
        QList<std::pair<QString, QString>> held = m_model.items.keys();
        // One roll selects by bands: 0-4 adds a character, 5-8 deletes one, 9-34 enters, 35-54
        // modifies, 55-64 deletes an item, 65-81 transfers, 82-87 redoes, 88-99 undoes. A band
        // that cannot apply falls through: with six characters a 3 deletes one, and a 90 with
        // nothing to undo becomes a transfer.
        const int roll = below(100);
        // Past this block there are at least three characters, so a transfer still finds a target
        // once the owner is taken out.
        if (names.size() < 3 || (roll < 5 && names.size() < 6)) {
            QString name;
            // A name is drawn again also while items are held under it, so that a new character
            // begins with none.
            do
                name = QStringLiteral("캐릭%1").arg(below(100000));
            while (m_model.characters.contains(name) || m_model.itemsOf(name).size() > 0);
            return action(CrashAction::AddCharacter, name, {},
                          QStringLiteral("계정'%1").arg(below(9)));
        }
        if (roll < 9)
            return action(CrashAction::DeleteCharacter, pick(names));
        // Only the steps of this run: what the ones before it did is the test's to know.
        if (roll >= 88 && m_history.canUndo())
            return action(CrashAction::Undo, {});
        if (roll >= 82 && roll < 88 && m_history.canRedo())
            return action(CrashAction::Redo, {});
        if (held.isEmpty() || roll < 35) {
            const QString owner = pick(names);
            // Only names the owner does not hold yet are offered, which keeps each (owner, item)
            // pair unique as readModel() demands.
            QStringList free = kItems;
            for (const QString& i : m_model.itemsOf(owner))
                free.removeAll(i);
            // An owner holding all eight names leaves nothing free; the roll, then below 35, goes
            // on to a modification.
            if (!free.isEmpty())
                return action(CrashAction::Entry, owner, pick(free), {}, pick(kCategories),
                              1 + below(20));
            held = m_model.items.keys();
        }
        const auto [owner, item] = pick(held);
        const Holding h = m_model.items.value({owner, item});
        if (roll < 55) {
            QStringList to = kItems;
            // The holding's own name stays in the list, the owner's other ones go. With 검 and 활
            // held, modifying 검 may keep 검 or take any name but 활.
            for (const QString& i : m_model.itemsOf(owner))
                if (i != item)
                    to.removeAll(i);
            return action(CrashAction::Modification, owner, item, pick(to), pick(kCategories),
                          below(30));
        }
        if (roll < 65)
            return action(CrashAction::Deletion, owner, item);
        QStringList targets = names;
        targets.removeAll(owner);
        // A modification may set the quantity to 0, as below(30) starts there. Such a holding has
        // nothing to transfer and is deleted instead.
        if (h.quantity < 1)
            return action(CrashAction::Deletion, owner, item);
        // Half the time the whole holding moves, else 1 up to all of it: of 5, either 5 or a draw
        // from 1 to 5.
        const qint64 amount = below(2) ? h.quantity : 1 + below(int(h.quantity));
        return action(CrashAction::Transfer, owner, item, pick(targets), {}, amount);
    }

    void show(const QString& owner) {
        main<QComboBox>("CmbCName")->setEditText(owner);
        window().CmbCName_Click();
    }
    // The owner is shown first because the rows searched are those the grid holds afterwards. The
    // first match is enough, as an owner holds an item only once.
    void pickHolding(const QString& owner, const QString& item) {
        show(owner);
        auto* grid = main<toolkit::Grid>("FGItem");
        for (int r = 0; r < grid->rows(); ++r)
            if (grid->textMatrix(r, 1) == item)
                return window().FGItem_Click(r);
        qFatal("crash_child: %s holds no %s", qPrintable(owner), qPrintable(item));
    }
    void pickCharacter(const QString& name) {
        auto* grid = main<toolkit::Grid>("FGCName");
        for (int r = 0; r < grid->rows(); ++r)
            if (grid->textMatrix(r, 2) == name)
                return window().FGCName_Click(r);
        qFatal("crash_child: no character %s", qPrintable(name));
    }

    void run(const CrashAction& a) {
        const QString count = QString::number(a.quantity);
        switch (a.kind) {
        case CrashAction::Entry:
            show(a.owner);
            main<QComboBox>("CmbFGitemBun")->setEditText(a.category);
            main<QComboBox>("CmbItem")->setEditText(a.item);
            main<QLineEdit>("txtinsertCount")->setText(count);
            window().CmdInsert_Click();
            break;
        case CrashAction::Modification:
            pickHolding(a.owner, a.item);
            main<QLineEdit>("txtmodItem")->setText(a.other);
            main<QLineEdit>("txtmodCount")->setText(count);
            main<QComboBox>("CmdmodItemBun")->setEditText(a.category);
            // The answer is queued before the handler is called, since the question comes up
            // inside that call. If no box takes it, step() reports the action as failed.
            m_boxes.then(MessageBox::Yes);
            window().CmditemMod_Click();
            break;
        case CrashAction::Deletion:
            pickHolding(a.owner, a.item);
            m_boxes.then(MessageBox::Yes);
            window().CmditemDel_Click();
            break;
        case CrashAction::Transfer:
            pickHolding(a.owner, a.item);
            main<QComboBox>("CmbmoveCname")->setEditText(a.other);
            main<QLineEdit>("txtmoveCount")->setText(count);
            window().CmditemMove_Click();
            break;
        case CrashAction::AddCharacter: {
            window().CmdCnameInsert_Click();
            FrmCname* e = window().editor();
            if (!e)
                qFatal("crash_child: the editor did not open");
            // The account goes into txtCnameCName and the character's name into txtCnameName;
            // swapped, the store would not match the model.
            get<QLineEdit>(e, "txtCnameCName")->setText(a.other);
            get<QLineEdit>(e, "txtCnameName")->setText(a.owner);
            e->CmdCnameSave_Click();
            break;
        }
        case CrashAction::DeleteCharacter:
            pickCharacter(a.owner);
            m_boxes.then(MessageBox::Yes);
            window().CmdCnameDel_Click();
            break;
        case CrashAction::Undo:
            window().undo();
            break;
        case CrashAction::Redo:
            window().redo();
            break;
        }
    }

    app::Session& m_s;
    int m_journal;
    QRandomGenerator m_random;
    MessageBox::Script m_boxes;
    // Equal to the store between steps, whether the last action succeeded or failed.
    Model m_model;
    ModelHistory m_history;
    qint64 m_count = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Tested first because this form also has four arguments; otherwise "--start" would be taken
    // for the store's path.
    if (argc == 4 && qstrcmp(argv[1], "--start") == 0) {
        QApplication qapp(argc, argv);
        return runKilledStart(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]));
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: crash_child STORE JOURNAL SEED\n"
                             "       crash_child --start STORE step:NAME|io:N|count\n");
        return 2;
    }
    QApplication qapp(argc, argv);
    const int journal = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (journal < 0)
        return 2;
    app::Session session;
    {
        // Lives only in this block, so it is gone before the driver makes its own script.
        MessageBox::Script startBoxes; // any box at start is a failure
        if (app::start(session, QString::fromLocal8Bit(argv[1])) != app::Started ||
            !startBoxes.shown().empty())
            return 3;
    }
    Driver driver(session, journal, quint32(QByteArray(argv[3]).toULong()));
    if (!driver.start())
        return 3;
    std::printf("ready\n");
    // Output to a pipe is buffered, and the parent waits for this line before it times the kill,
    // so it must be flushed now.
    std::fflush(stdout);
    // One action per turn of the event loop, so that closed editors are really deleted.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { driver.step(); });
    timer.start(0);
    return qapp.exec();
}
