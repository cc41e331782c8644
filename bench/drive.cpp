#include "drive.h"

#include "floor.h"
#include "reference.h"

#include "app/startup.h"
#include "editor/frm_cname.h"
#include "store/backup.h"
#include "store/csv.h"
#include "store/store_files.h"
#include "toolkit/freed_memory.h"
#include "toolkit/grid.h"
#include "toolkit/message_box.h"
#include "toolkit/pick_guard.h"
#include "toolkit/pick_list.h"
#include "toolkit/search_completer.h"

#include "main/totals_model.h"
#include "main/totals_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

namespace {

// A run stopped midway leaves a journal or log beside its copy; SQLite would apply it to the
// next run's fresh copy.
void freshCopy(const QString& from, const QString& to) {
    QFile::remove(to);
    store::removeEngineFiles(to);
    QFile::copy(from, to);
}

namespace ref = reference;
using Box = toolkit::MessageBox;

// The benchmark's own set-up and tidying: a failure there would time the wrong thing.
void must(const store::Status& s) {
    if (!s) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", qPrintable(s.engineText()));
        std::abort();
    }
}

// Accepts the import preview once it shows, as a user would; the check of the file before it
// turns the event loop too.
class AcceptedPreview {
public:
    AcceptedPreview() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (d && d->objectName() == QLatin1String("DlgImportPreview")) {
                m_timer.stop();
                d->accept();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// What a click or key sets off and what it leaves for later (layout, paint) both count.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

struct Figures {
    QString key, label;
    std::vector<double> ms;
    QStringList setup, statements; // the reference statements, for the first repetition
    // For the long actions: the longest the event loop went without a turn in each timed run.
    std::vector<double> frozenMs = {};
};

// The longest stretch in which the main thread's event loop ran no timer, while it watches: how
// long the window could not repaint, whatever the work took. A precise 1-ms timer fires at
// every turn of the loop, a turn that processes paint events only included.
class FreezeWatch {
public:
    FreezeWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest stretch, in ms; the one up to now counts.
    double stop() {
        note();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    void note() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
};

class Driver {
public:
    explicit Driver(const DriveOptions& o) : m_o(o) {}
    QJsonObject run();

private:
    // Runs `act` warm-up + reps times after an untimed `setup`, keeping the timed runs; with
    // `watch`, also the longest the window went without a turn of its event loop.
    enum class Watch { Time, Freeze };
    void time(Figures& f, int i, const std::function<void()>& act, Watch watch = Watch::Time);
    template <class T> static T* in(const QObject* parent, const char* name) {
        T* found = parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    template <class T> T* w(const char* name) const { return in<T>(m_s->window.get(), name); }
    QComboBox* combo(const char* name) const { return w<QComboBox>(name); }
    QLineEdit* edit(const char* name) const { return w<QLineEdit>(name); }
    toolkit::Grid* grid(const char* name) const { return w<toolkit::Grid>(name); }
    QPushButton* button(const char* name) const { return w<QPushButton>(name); }
    // A pick from a list, as the mouse makes it.
    void choose(QComboBox* c, int index);
    void pickCharacter(const QString& name);
    int rowOf(toolkit::Grid* g, int col, const QString& text) const;
    void expectQuiet(const QString& what);
    int total() const { return m_o.warmup + m_o.reps; }

    void startUp();
    void firstPick();
    void dailyBackup();
    void viewActions();
    void itemChanges();
    void transfers();
    void characterActions();
    void historyActions();
    void totalsAndSearch();
    void csv();
    void oddImports(const QString& empty, const QString& target, const QString& file, qint64 lines);
    // Types one character as a key press carrying its text, as an input method delivers it.
    static void typeChar(QWidget* w, QChar c);

    DriveOptions m_o;
    std::unique_ptr<app::Session> m_s;
    Box::Script m_boxes;
    std::vector<Figures> m_figures;
    QStringList m_problems;
    qint64 m_startedKb = 0;
    // The peak of each group of actions and what stays resident after it, in the order run.
    QJsonArray m_memory;
    void markMemory(const QString& group);
    // The session the actions run in, started on the work store.
    void startMain();
};

// What the process holds in memory now, from the kernel's own count.
qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (getpagesize() / 1024) : -1;
}

// The most the process has held since the last reset (or its start), from the kernel's count.
qint64 peakResidentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the kernel's peak afresh, so that each group's peak is its own.
bool resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

void Driver::markMemory(const QString& group) {
    m_memory.append(
        QJsonObject{{"group", group}, {"peak_kb", peakResidentKb()}, {"after_kb", residentKb()}});
    if (!resetPeakResident() && m_memory.size() == 1)
        m_problems << QStringLiteral("the peak memory cannot be reset: each group's peak counts "
                                     "every group before it");
}

void Driver::time(Figures& f, int i, const std::function<void()>& act, Watch watch) {
    settle();
    std::optional<FreezeWatch> frozen;
    if (watch == Watch::Freeze)
        frozen.emplace();
    QElapsedTimer t;
    t.start();
    if (frozen)
        frozen->start();
    act();
    settle();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double longest = frozen ? frozen->stop() : -1;
    if (i >= m_o.warmup) {
        f.ms.push_back(ms);
        if (frozen)
            f.frozenMs.push_back(longest);
    }
    expectQuiet(f.label);
}

void Driver::expectQuiet(const QString& what) {
    if (!m_boxes.unexpected().isEmpty() || !m_boxes.allAnswered())
        m_problems << what + ": " + m_boxes.unexpected().join(" / ") +
                          (m_boxes.allAnswered() ? "" : " (a question never came)");
    m_boxes.clear();
}

void Driver::choose(QComboBox* c, int index) {
    c->setCurrentIndex(index);
    // What the box's guard reports for a pick from its list.
    emit toolkit::picks(c)->picked();
}

void Driver::pickCharacter(const QString& name) {
    QComboBox* c = combo("CmbCName");
    choose(c, c->findText(name, Qt::MatchExactly));
    settle();
}

int Driver::rowOf(toolkit::Grid* g, int col, const QString& text) const {
    for (int r = 0; r < g->rows(); ++r)
        if (g->textMatrix(r, col) == text)
            return r;
    return -1;
}

// The day's first start: the window shows while the backup is taken on a connection of its
// own; then the backup alone, from start to its file in place.
void Driver::dailyBackup() {
    const auto clearDaily = [&] {
        for (const store::BackupFile& b : store::listBackups(m_o.work))
            if (b.reason == store::BackupReason::Daily)
                QFile::remove(b.path);
    };
    Figures start{"start-up-backup", "start-up, backup due", {}, {}, ref::startUp()};
    for (int i = 0; i < total(); ++i) {
        clearDaily();
        auto s = std::make_unique<app::Session>();
        time(start, i, [&] {
            if (app::start(*s, m_o.work) != app::Started)
                m_problems << "start-up failed";
        });
        // From the window's being ready to the backup's being in place, as the user waits.
        FreezeWatch frozen;
        frozen.start();
        QElapsedTimer waited;
        waited.start();
        while (s->window->dailyBackupPending() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double longest = frozen.stop();
        if (i >= m_o.warmup)
            start.frozenMs.push_back(longest);
        s->window->settleDailyBackup();
        expectQuiet(start.label);
        s->window.reset();
        s->db.close();
    }
    m_figures.push_back(std::move(start));

    const QString copy = QFileInfo(m_o.work).absolutePath() + "/reference_backup.db";
    Figures daily{"daily-backup",
                  "daily backup",
                  {},
                  {".shell rm -f '" + copy + "'"},
                  {"VACUUM INTO " + ref::lit(copy) + ";"}};
    for (int i = 0; i < total(); ++i) {
        clearDaily();
        time(daily, i, [&] {
            store::BackgroundBackup job(m_s->db, store::BackupReason::Daily);
            if (!job.result().ok())
                m_problems << "daily backup: " + job.result().status.engineText();
        });
    }
    m_figures.push_back(std::move(daily));
}

void Driver::startUp() {
    // The process's first start also loads what the toolkit and the engine load once, as a
    // user's start does: one figure a run, before the others are timed warm.
    Figures first{"start-up-first", "start-up, first of the process", {}, {}, {}};
    Figures f{"start-up", "start-up", {}, {}, ref::startUp()};
    for (int i = -1; i < total(); ++i) {
        auto s = std::make_unique<app::Session>();
        const auto start = [&] {
            if (app::start(*s, m_o.work) != app::Started)
                m_problems << "start-up failed";
        };
        if (i < 0)
            time(first, m_o.warmup, start);
        else
            time(f, i, start);
        s->window.reset();
        s->db.close();
    }
    m_figures.push_back(std::move(first));
    m_figures.push_back(std::move(f));
}

// A pick at once after the window shows, beside the work that a start leaves running in the
// background; each on a start of its own.
void Driver::firstPick() {
    const QStringList names = toolkit::entries(combo("CmbCName"));
    const auto nameAt = [&](int i) { return names[(i * 37 + 11) % names.size()]; };
    Figures f{"pick-first", "first pick", {}, {}, ref::pick(nameAt(0))};
    for (int i = 0; i < total(); ++i) {
        auto s = std::make_unique<app::Session>();
        if (app::start(*s, m_o.work) != app::Started)
            m_problems << "start-up failed";
        settle();
        std::swap(m_s, s);
        time(f, i, [&] { pickCharacter(nameAt(i)); });
        std::swap(m_s, s);
        s->window.reset();
        s->db.close();
    }
    m_figures.push_back(std::move(f));
}

void Driver::viewActions() {
    const QStringList names = toolkit::entries(combo("CmbCName"));
    const auto nameAt = [&](int i) { return names[(i * 37 + 11) % names.size()]; };

    Figures pick{"pick", "pick character", {}, {}, ref::pick(nameAt(0))};
    for (int i = 0; i < total(); ++i)
        time(pick, i, [&] { pickCharacter(nameAt(i)); });
    m_figures.push_back(std::move(pick));

    // Rows in view, so that the click needs no scrolling.
    pickCharacter(names[0]);
    toolkit::Grid* items = grid("FGItem");
    const int visible = std::min(items->rows(), 20);
    Figures click{
        "click", "click holding", {}, {}, ref::clickHolding(items->textMatrix(0, 0).toLongLong())};
    for (int i = 0; i < total(); ++i) {
        const QModelIndex cell = items->model()->index(i % visible, 1);
        time(click, i, [&] {
            QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                              items->visualRect(cell).center());
        });
    }
    m_figures.push_back(std::move(click));

    QComboBox* bun = combo("CmbAllItemBun");
    const int categories = bun->count() - 1; // after "ALL"
    Figures filter{"filter", "category filter", {}, {}, ref::categoryFilter(bun->itemText(1))};
    for (int i = 0; i < total(); ++i)
        time(filter, i, [&] { choose(bun, 1 + i % categories); });
    m_figures.push_back(std::move(filter));

    choose(bun, 0); // ALL: every item name to pick from
    settle();
    QComboBox* all = combo("CmbAllitem");
    const auto itemAt = [&](int i) { return (i * 53 + 7) % all->count(); };
    Figures holders{"holders", "holders lookup", {}, {}, ref::holders(all->itemText(itemAt(0)))};
    for (int i = 0; i < total(); ++i)
        time(holders, i, [&] { choose(all, itemAt(i)); });
    m_figures.push_back(std::move(holders));
}

void Driver::itemChanges() {
    const QStringList names = toolkit::entries(combo("CmbCName"));
    const QStringList items = toolkit::entries(combo("CmbAllitem"));
    toolkit::Grid* fgItem = grid("FGItem");

    // Each entry is deleted again at once: the store keeps its size.
    const QString owner = names[3];
    Figures entry{"entry", "entry", {}, {}, {}};
    Figures deletion{"deletion", "deletion", {}, {}, {}};
    for (int i = 0; i < total(); ++i) {
        pickCharacter(owner);
        const QString item = items[(i * 31 + 3) % items.size()];
        const QStringList categories = toolkit::entries(combo("CmbFGitemBun"));
        const QString category = categories[i % categories.size()];
        combo("CmbFGitemBun")->setEditText(category);
        combo("CmbItem")->setEditText(item);
        edit("txtinsertCount")->setText("5");
        time(entry, i, [&] { button("CmdInsert")->click(); });

        qint64 id = 0;
        int row = -1;
        for (int r = 0; r < fgItem->rows(); ++r)
            if (const qint64 v = fgItem->textMatrix(r, 0).toLongLong(); v > id)
                id = v, row = r;
        if (i == 0) {
            entry.statements = ref::entry(owner, item, 5, category);
            deletion.setup = {"INSERT INTO 아이템T (ID, 캐릭명, 아이템, 수량, 분류) VALUES (" +
                              QString::number(id) + ", " + ref::lit(owner) + ", " + ref::lit(item) +
                              ", 5, " + ref::lit(category) + ");"};
            deletion.statements = ref::deletion(owner, id);
        }
        m_s->window->FGItem_Click(row);
        m_boxes.then(Box::Yes);
        time(deletion, i, [&] { button("CmditemDel")->click(); });
    }

    // The quantity goes one up and back down again.
    const QString shown = names[5];
    pickCharacter(shown);
    m_s->window->FGItem_Click(0);
    const qint64 id = fgItem->textMatrix(0, 0).toLongLong();
    const qint64 held = edit("txtmodCount")->text().toLongLong();
    Figures mod{"modification",
                "modification",
                {},
                {},
                ref::modification(shown, id, edit("txtmodItem")->text(), held + 1,
                                  combo("CmdmodItemBun")->currentText())};
    for (int i = 0; i < total(); ++i) {
        m_s->window->FGItem_Click(rowOf(fgItem, 0, QString::number(id)));
        edit("txtmodCount")->setText(QString::number(i % 2 == 0 ? held + 1 : held));
        m_boxes.then(Box::Yes);
        time(mod, i, [&] { button("CmditemMod")->click(); });
    }
    m_figures.push_back(std::move(entry));
    m_figures.push_back(std::move(mod));
    m_figures.push_back(std::move(deletion));
}

void Driver::transfers() {
    const QStringList names = toolkit::entries(combo("CmbCName"));
    toolkit::Grid* fgItem = grid("FGItem");
    // A holding of at least 2 whose item no other row of its owner carries, and a target
    // that does not hold the item.
    const QString source = names[7];
    pickCharacter(source);
    int row = -1;
    for (int r = 0; r < fgItem->rows() && row < 0; ++r) {
        const QString item = fgItem->textMatrix(r, 1);
        int same = 0;
        for (int k = 0; k < fgItem->rows(); ++k)
            same += fgItem->textMatrix(k, 1) == item;
        if (fgItem->textMatrix(r, 2).toLongLong() >= 2 && same == 1)
            row = r;
    }
    const qint64 sourceId = fgItem->textMatrix(row, 0).toLongLong();
    const QString item = fgItem->textMatrix(row, 1);
    const QString category = fgItem->textMatrix(row, 3);
    const store::Table holders = m_s->inventory.holdersTable(item).value;
    QString target;
    for (const QString& n : names) {
        bool holds = false;
        for (int r = 0; r < holders.rows() && !holds; ++r)
            holds = holders.at(r, 0) == n;
        if (!holds && n != source) {
            target = n;
            break;
        }
    }

    // One moves from the source to the target, the whole of it comes back.
    Figures part{"partial", "partial transfer", {}, {}, {}};
    Figures whole{"whole", "whole transfer", {}, {}, {}};
    for (int i = 0; i < total(); ++i) {
        pickCharacter(source);
        m_s->window->FGItem_Click(rowOf(fgItem, 0, QString::number(sourceId)));
        combo("CmbmoveCname")->setEditText(target);
        edit("txtmoveCount")->setText("1");
        time(part, i, [&] { button("CmditemMove")->click(); });

        pickCharacter(target);
        const int back = rowOf(fgItem, 1, item);
        const qint64 movedId = fgItem->textMatrix(back, 0).toLongLong();
        m_s->window->FGItem_Click(back);
        combo("CmbmoveCname")->setEditText(source);
        edit("txtmoveCount")->setText("1");
        time(whole, i, [&] { button("CmditemMove")->click(); });
        if (i == 0) {
            const QString decrease =
                "UPDATE 아이템T SET 수량 = 수량 - 1 WHERE ID = " + QString::number(sourceId) + ";";
            part.statements = ref::transfer(
                source, item, target,
                {decrease, "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (" +
                               ref::lit(target) + ", " + ref::lit(item) + ", 1, " +
                               ref::lit(category) + ");"});
            whole.setup = {decrease,
                           "INSERT INTO 아이템T (ID, 캐릭명, 아이템, 수량, 분류) VALUES (" +
                               QString::number(movedId) + ", " + ref::lit(target) + ", " +
                               ref::lit(item) + ", 1, " + ref::lit(category) + ");"};
            whole.statements = ref::transfer(
                target, item, source,
                {"DELETE FROM 아이템T WHERE ID = " + QString::number(movedId) + ";",
                 "UPDATE 아이템T SET 수량 = 수량 + 1 WHERE 캐릭명 = " + ref::lit(source) +
                     " AND 아이템 = " + ref::lit(item) + ";"});
        }
    }
    m_figures.push_back(std::move(whole));
    m_figures.push_back(std::move(part));
}

void Driver::characterActions() {
    Figures add{"add-character", "add character", {}, {}, {}};
    for (int i = 0; i < total(); ++i) {
        const QStringList fields = {"벤치계정", "벤치캐릭" + QString::number(i), "마을", "넷마블",
                                    "부캐"};
        if (i == 0)
            add.statements = ref::addCharacter(fields);
        time(add, i, [&] {
            button("CmdCnameInsert")->click();
            FrmCname* e = m_s->window->editor();
            const char* boxes[] = {"txtCnameCName", "txtCnameName", "txtCnameLoc"};
            for (int k = 0; k < 3; ++k)
                in<QLineEdit>(e, boxes[k])->setText(fields[k]);
            in<QComboBox>(e, "txtCnameServer")->setEditText(fields[3]);
            in<QLineEdit>(e, "txtCnameEtc")->setText(fields[4]);
            in<QPushButton>(e, "CmdCnameSave")->click();
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    m_figures.push_back(std::move(add));

    // Each victim and its holdings are put back, under their own IDs, once it is gone.
    store::Database& db = m_s->db;
    toolkit::Grid* fgCname = grid("FGCName");
    Figures del{"delete-character", "delete character", {}, {}, {}};
    for (int i = 0; i < total(); ++i) {
        const int row = (i * 13 + 1) % fgCname->rows();
        const qint64 id = fgCname->textMatrix(row, 0).toLongLong();
        const QString name = fgCname->textMatrix(row, 2);
        if (i == 0)
            del.statements = ref::deleteCharacter(id, name);
        must(db.exec("CREATE TEMP TABLE IF NOT EXISTS kept_c AS SELECT * FROM 캐릭정보T WHERE 0"));
        must(db.exec("CREATE TEMP TABLE IF NOT EXISTS kept_i AS SELECT * FROM 아이템T WHERE 0"));
        must(db.query("INSERT INTO kept_c SELECT * FROM 캐릭정보T WHERE ID = ?").with(id)->run());
        must(db.query("INSERT INTO kept_i SELECT * FROM 아이템T WHERE 캐릭명 = ?")
                 .with(name)
                 ->run());
        m_s->window->FGCName_Click(row);
        settle();
        m_boxes.then(Box::Yes);
        time(del, i, [&] { button("CmdCnameDel")->click(); });
        must(db.exec("INSERT INTO 캐릭정보T SELECT * FROM kept_c; DELETE FROM kept_c;"
                     "INSERT INTO 아이템T SELECT * FROM kept_i; DELETE FROM kept_i"));
        m_s->window->ReqCname();
        m_s->window->DisItem();
        m_s->window->Allitem();
        m_s->window->ItemBun();
    }
    m_figures.push_back(std::move(del));
}

// Counts the progress dialogs shown, to tell whether a long action showed one.
class DialogWatch : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->objectName() == QLatin1String("BusyDialog"))
            ++shown;
        return false;
    }
};

void Driver::historyActions() {
    const QStringList names = toolkit::entries(combo("CmbCName"));
    const QString owner = names[9];
    QAction* undo = m_s->window->findChild<QAction*>("mUndo");
    QAction* redo = m_s->window->findChild<QAction*>("mRedo");
    QAction* clear = m_s->window->findChild<QAction*>("mItemClear");

    // An entry, undone and redone, then deleted again: the store keeps its size.
    Figures undoEntry{"undo-entry", "undo entry", {}, {}, {}};
    Figures redoEntry{"redo-entry", "redo entry", {}, {}, {}};
    toolkit::Grid* fgItem = grid("FGItem");
    for (int i = 0; i < total(); ++i) {
        pickCharacter(owner);
        combo("CmbFGitemBun")->setEditText("벤치분류");
        combo("CmbItem")->setEditText("벤치아이템");
        edit("txtinsertCount")->setText("5");
        button("CmdInsert")->click();
        time(undoEntry, i, [&] { undo->trigger(); });
        time(redoEntry, i, [&] { redo->trigger(); });
        int row = -1;
        for (int r = 0; r < fgItem->rows(); ++r)
            if (fgItem->textMatrix(r, 1) == "벤치아이템")
                row = r;
        const qint64 id = fgItem->textMatrix(row, 0).toLongLong();
        if (i == 0) {
            undoEntry.statements = ref::deletion(owner, id);
            undoEntry.setup = ref::entry(owner, "벤치아이템", 5, "벤치분류");
            redoEntry.statements = ref::entry(owner, "벤치아이템", 5, "벤치분류");
        }
        m_s->window->FGItem_Click(row);
        m_boxes.then(Box::Yes);
        button("CmditemDel")->click();
        expectQuiet("undo entry (deletion)");
    }
    m_figures.push_back(std::move(undoEntry));
    m_figures.push_back(std::move(redoEntry));

    // The whole item table emptied, and the emptying undone.
    const QStringList refresh = ref::reqCname() + ref::disItem() + ref::allitem() + ref::itemBun();
    Figures clearItems{"clear-items", "empty item table", {}, {}, {"delete from 아이템T;"}};
    clearItems.statements += refresh;
    Figures undoClear{"undo-clear",
                      "undo emptying",
                      {},
                      {"CREATE TABLE kept AS SELECT * FROM 아이템T;", "delete from 아이템T;"},
                      {"INSERT INTO 아이템T SELECT * FROM kept;"}};
    undoClear.statements += refresh;
    DialogWatch dialogs;
    qApp->installEventFilter(&dialogs);
    int slow = 0, slowShown = 0;
    QMap<QString, int> missed;                            // by action
    const int reps = std::min(total(), 3 + m_o.reps / 3); // each one writes the whole table
    const auto timedWithDialog = [&](Figures& f, int i, const std::function<void()>& act) {
        const int before = dialogs.shown;
        time(f, i, act, Watch::Freeze);
        if (f.ms.size() > 0 && i >= m_o.warmup && f.ms.back() > 600) {
            ++slow;
            slowShown += dialogs.shown > before;
            if (dialogs.shown == before)
                ++missed[f.label];
        }
    };
    for (int i = 0; i < reps; ++i) {
        m_boxes.then(Box::Yes);
        timedWithDialog(clearItems, i, [&] { clear->trigger(); });
        timedWithDialog(undoClear, i, [&] { undo->trigger(); });
    }
    qApp->removeEventFilter(&dialogs);
    if (slow > slowShown) {
        QStringList which;
        for (auto it = missed.cbegin(); it != missed.cend(); ++it)
            which << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        m_problems << QStringLiteral("progress dialog missing in %1 of %2 actions over 0.6 s (%3)")
                          .arg(slow - slowShown)
                          .arg(slow)
                          .arg(which.join(", "));
    }
    m_figures.push_back(std::move(clearItems));
    m_figures.push_back(std::move(undoClear));
}

void Driver::typeChar(QWidget* w, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
}

void Driver::totalsAndSearch() {
    FrmMain& main = *m_s->window;
    // Opened afresh each time: the window, its first reading of the totals and its first paint.
    Figures open{"totals-open",
                 "open totals",
                 {},
                 {},
                 {"SELECT 아이템, sum(CASE WHEN typeof(수량) = 'integer' THEN 수량 END),"
                  " sum(typeof(수량) <> 'integer'), count(DISTINCT 캐릭명), count(*)"
                  " FROM 아이템T WHERE 아이템 IS NOT NULL GROUP BY 아이템 ORDER BY 아이템;",
                  "SELECT DISTINCT 아이템, 분류 FROM 아이템T WHERE 아이템 IS NOT NULL"
                  " AND 분류 <> '' ORDER BY 아이템, 분류;"}};
    for (int i = 0; i < total(); ++i) {
        delete main.totalsWindow();
        settle();
        time(open, i, [&] { main.showTotals(); });
    }
    m_figures.push_back(std::move(open));
    // The same, until the last row is in, and how long the window went without repainting.
    Figures every{"totals-all-rows", "open totals, every row in", {}, {}, {}};
    for (int i = 0; i < total(); ++i) {
        delete main.totalsWindow();
        settle();
        time(
            every, i,
            [&] {
                main.showTotals();
                while (main.totalsWindow()->model()->partial())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            },
            Watch::Freeze);
    }
    m_figures.push_back(std::move(every));

    TotalsWindow* totals = main.totalsWindow();
    auto* search = in<QLineEdit>(totals, "TxtTotalsSearch");
    // Initial consonants, then syllables, of the generated names ("가나다의 보물").
    const QStringList queries = {"ㄱㄴ의", "나다", "ㅂㅁ"};
    Figures typed{"totals-search", "totals search key", {}, {}, {}};
    for (int i = 0; i < total(); ++i) {
        search->clear();
        search->setFocus();
        for (QChar c : queries[i % queries.size()])
            time(typed, i, [&] { typeChar(search, c); });
    }
    search->clear();
    m_figures.push_back(std::move(typed));

    auto* header = in<QTableView>(totals, "TblTotals")->horizontalHeader();
    Figures sort{"totals-sort", "totals sort", {}, {}, {}};
    for (int i = 0; i < total(); ++i) {
        const int column = (i + 1) % 5;
        const auto order = i % 2 ? Qt::AscendingOrder : Qt::DescendingOrder;
        time(sort, i, [&] { header->setSortIndicator(column, order); });
    }
    header->setSortIndicator(0, Qt::AscendingOrder);
    m_figures.push_back(std::move(sort));

    // Entries while the totals are shown, each deleted again untimed: the window takes in
    // the name that changed before the action is over.
    {
        const QStringList names = toolkit::entries(combo("CmbCName"));
        const QStringList items = toolkit::entries(combo("CmbAllitem"));
        toolkit::Grid* fgItem = grid("FGItem");
        Figures shown{"totals-entry", "entry, totals shown", {}, {}, {}};
        pickCharacter(names[3]);
        for (int i = 0; i < total(); ++i) {
            combo("CmbFGitemBun")->setEditText(QStringLiteral("기타"));
            combo("CmbItem")->setEditText(items[(i * 17 + 5) % items.size()]);
            edit("txtinsertCount")->setText("7");
            time(shown, i, [&] { button("CmdInsert")->click(); });
            qint64 id = 0;
            int row = -1;
            for (int r = 0; r < fgItem->rows(); ++r)
                if (const qint64 v = fgItem->textMatrix(r, 0).toLongLong(); v > id)
                    id = v, row = r;
            m_s->window->FGItem_Click(row);
            m_boxes.then(Box::Yes);
            button("CmditemDel")->click();
            settle();
        }
        m_figures.push_back(std::move(shown));
    }
    totals->close();

    // CmbAllitem with every item name, as after picking "ALL".
    QComboBox* bun = combo("CmbAllItemBun");
    choose(bun, 0);
    settle();
    QComboBox* items = combo("CmbAllitem");
    auto* completer = in<toolkit::SearchCompleter>(items, "CmbAllitemSearch");
    Figures complete{"completer", "completer key", {}, {}, {}};
    for (int i = 0; i < total(); ++i) {
        completer->completer()->popup()->hide();
        items->setEditText(QString());
        items->lineEdit()->setFocus();
        settle();
        for (QChar c : queries[i % queries.size()])
            time(complete, i, [&] { typeChar(items->lineEdit(), c); });
    }
    completer->completer()->popup()->hide();
    items->setEditText(QString());
    m_figures.push_back(std::move(complete));
}

void Driver::csv() {
    // Fewer runs: each one moves the whole store.
    const int runs = std::min(m_o.reps, 5);
    const QString dir = QFileInfo(m_o.work).absolutePath();
    const QString file = QDir(dir).filePath("bench_holdings.csv");
    Figures out{"export", "export holdings", {}, {}, {}};
    for (int k = -1; k < runs; ++k) {
        QFile::remove(file);
        m_boxes.then(Box::Ok);
        time(
            out, m_o.warmup + k,
            [&] {
                if (!m_s->window->exportCsv(store::CsvKind::Holdings, file))
                    m_problems << "export failed";
            },
            Watch::Freeze);
    }
    m_figures.push_back(std::move(out));
    markMemory("export");

    // Into a copy of the store that has the characters and no holdings.
    const QString empty = QDir(dir).filePath("bench_import_empty.mdb");
    const QString target = QDir(dir).filePath("bench_import.mdb");
    freshCopy(m_o.pristine, empty);
    {
        store::Database db;
        if (!db.open(empty, store::Database::OpenMode::ExistingOnly) ||
            !db.exec("DELETE FROM 아이템T; VACUUM"))
            m_problems << "cannot empty the import store";
    }
    qint64 exported = 0;
    {
        store::Query q = m_s->db.query("SELECT count(*) FROM 아이템T");
        exported = q->next() ? q->int64(0) : -1;
    }
    // A user imports in the one window open: the other session's window and store would
    // count in this step's peak memory.
    m_s->window.reset();
    m_s.reset();
    Figures in{"import", "import holdings", {}, {}, {}};
    for (int k = -1; k < runs; ++k) {
        freshCopy(empty, target);
        auto s = std::make_unique<app::Session>();
        if (app::start(*s, target) != app::Started) {
            m_problems << "import store did not start";
            break;
        }
        settle();
        m_boxes.then(Box::Ok);
        time(
            in, m_o.warmup + k,
            [&] {
                const AcceptedPreview preview;
                if (!s->window->importCsv({file}))
                    m_problems << "import failed";
            },
            Watch::Freeze);
        {
            store::Query q = s->db.query("SELECT count(*) FROM 아이템T");
            if (!q->next() || q->int64(0) != exported)
                m_problems << "the import stored another number of holdings";
        }
        s->window.reset();
        s->db.close();
    }
    m_figures.push_back(std::move(in));
    markMemory("import");
    oddImports(empty, target, file, exported);
    QFile::remove(target);
    QFile::remove(empty);
    QFile::remove(file);
    startMain();
}

// Files no export makes, each imported once into a fresh copy of `empty`: as many lines as the
// store has holdings, every one of another item name, and a line with a field of 10 MB, which
// the preview refuses. Each one's peak memory is a step of its own.
void Driver::oddImports(const QString& empty, const QString& target, const QString& file,
                        qint64 lines) {
    QStringList owners;
    {
        store::Database db;
        if (!db.open(empty, store::Database::OpenMode::ExistingOnly))
            m_problems << "cannot read the import store";
        store::Query q = db.query("SELECT 캐릭명 FROM 캐릭정보T ORDER BY ID");
        while (q->next())
            owners << q->text(0);
    }
    if (owners.isEmpty()) {
        m_problems << "no characters to import for";
        return;
    }
    struct Odd {
        const char* key;
        const char* label;
        const char* group;
        bool stored; // whether its rows are stored, or the preview refuses it
    };
    // The refused file first: the other leaves the memory of a million names behind it.
    for (const Odd& odd :
         {Odd{"import-long-field", "import, a 10 MB field", "import, long field", false},
          Odd{"import-new-names", "import, every name new", "import, new names", true}}) {
        {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly)) {
                m_problems << "cannot write " + file;
                return;
            }
            QByteArray bytes =
                QByteArray(store::csv::kByteOrderMark) + "캐릭명,아이템,수량,분류\r\n";
            if (odd.stored) {
                for (qint64 i = 0; i < lines; ++i) {
                    bytes += owners[qsizetype(i % owners.size())].toUtf8() + ",새 아이템 " +
                             QByteArray::number(i) + "," + QByteArray::number(i % 97 + 1) +
                             ",분류" + QByteArray::number(i % 7) + "\r\n";
                    if (bytes.size() > 1 << 20) {
                        f.write(bytes);
                        bytes.clear();
                    }
                }
            } else {
                bytes += owners[0].toUtf8() + "," + QByteArray("가").repeated((10 << 20) / 3) +
                         ",1,기타\r\n";
            }
            f.write(bytes);
        }
        freshCopy(empty, target);
        auto s = std::make_unique<app::Session>();
        if (app::start(*s, target) != app::Started) {
            m_problems << "import store did not start";
            return;
        }
        settle();
        resetPeakResident();
        if (odd.stored)
            m_boxes.then(Box::Ok);
        Figures f{odd.key, odd.label, {}, {}, {}};
        time(
            f, m_o.warmup,
            [&] {
                const AcceptedPreview preview;
                if (s->window->importCsv({file}) != odd.stored)
                    m_problems << QStringLiteral("%1: the import did not end as it should")
                                      .arg(QLatin1String(odd.label));
            },
            Watch::Freeze);
        m_figures.push_back(std::move(f));
        markMemory(QLatin1String(odd.group));
        s->window.reset();
        s->db.close();
        s.reset();
        // What the next steps hold is then theirs, not the million names' left behind: the
        // peak starts again from what is resident once they are given back.
        toolkit::returnFreedMemory();
        resetPeakResident();
    }
}

void Driver::startMain() {
    m_s = std::make_unique<app::Session>();
    if (app::start(*m_s, m_o.work) != app::Started)
        qFatal("the program did not start on %s", qPrintable(m_o.work));
    if (!m_o.history)
        m_s->db.setRecording(false);
    settle();
}

QJsonObject Driver::run() {
    // Its 40 commits come in batches just before each group of item changes.
    std::optional<CommitFloor> floor;
    const int ratioGroups = m_o.history ? 3 : 2;
    int floorBatch = 0;
    const auto sampleFloor = [&] {
        constexpr int kFloorCommits = 40;
        if (!floor)
            floor.emplace(QFileInfo(m_o.work).absolutePath());
        if (!floor->sample(kFloorCommits / ratioGroups +
                           (floorBatch++ < kFloorCommits % ratioGroups)))
            m_problems << QStringLiteral("the floor commit failed");
    };
    freshCopy(m_o.pristine, m_o.work);
    startUp();
    markMemory("start-ups");
    startMain();
    m_startedKb = residentKb();
    markMemory("start-up");
    dailyBackup();
    markMemory("backup");
    firstPick();
    viewActions();
    markMemory("view");
    totalsAndSearch();
    markMemory("totals, completer");
    csv();
    sampleFloor();
    itemChanges();
    markMemory("item changes");
    sampleFloor();
    transfers();
    markMemory("transfers");
    characterActions();
    markMemory("characters");
    if (m_o.history) {
        sampleFloor();
        historyActions();
        markMemory("undo, emptying");
    }
    m_s->window.reset();
    m_s.reset();
    markMemory("closing");

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // The resets above lower the kernel's own peak: the whole run's is the largest group's.
    qint64 peakKb = usage.ru_maxrss;
    for (const QJsonValue& g : m_memory)
        peakKb = std::max(peakKb, g["peak_kb"].toInteger());

    QJsonArray floorSamples;
    for (double v : floor ? floor->samplesMs() : std::vector<double>())
        floorSamples.append(v);
    QJsonArray actions;
    for (const Figures& f : m_figures) {
        QString error;
        // A later round leaves the references to the first.
        const double r = m_o.referenceRuns > 0 ? ref::measure(m_o.pristine, f.setup, f.statements,
                                                              m_o.referenceRuns, &error)
                                               : -1;
        if (r < 0 && m_o.referenceRuns > 0)
            m_problems << f.label + " (reference): " + error;
        QJsonArray ms;
        for (double v : f.ms)
            ms.append(v);
        QJsonArray frozen;
        for (double v : f.frozenMs)
            frozen.append(v);
        actions.append(QJsonObject{{"action", f.key},
                                   {"label", f.label},
                                   {"samples_ms", ms},
                                   {"frozen_samples_ms", frozen},
                                   {"reference_ms", r},
                                   {"reference_statements", int(f.statements.size())}});
    }
    return {{"actions", actions},
            {"peak_rss_kb", peakKb},
            {"memory_groups", m_memory},
            {"started_rss_kb", m_startedKb},
            {"store_kb", QFileInfo(m_o.work).size() / 1024},
            {"floor_ms", floor ? floor->medianMs() : -1},
            {"floor_samples_ms", floorSamples},
            {"problems", QJsonArray::fromStringList(m_problems)}};
}

} // namespace

QJsonObject drive(const DriveOptions& options) {
    return Driver(options).run();
}

} // namespace bench
