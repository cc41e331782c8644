#pragma once

#include "main/shared_items_model.h"
#include "state/module1.h"
#include "store/character_list.h"
#include "store/csv_files.h"
#include "store/history.h"
#include "store/inventory.h"
#include "store/shared_listing.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QLabel;
class QAction;
class QMenu;
class FrmCname;
class TotalsWindow;
class HistoryWindow;

namespace store {
class BackgroundBackup;
enum class BackupReason;
class IntegrityCheck;
} // namespace store

namespace toolkit {
class Grid;
class LayoutZoom;
class SearchCompleter;
} // namespace toolkit

// The inventory screen. Its handlers are split by concern over several files: layout and Load
// here, the refresh procedures, the character view, item changes, the transfer and the account
// commands each in a file of their own.
class FrmMain : public QMainWindow {
    Q_OBJECT
public:
    FrmMain(store::Inventory& inventory, Module1& state, QWidget* parent = nullptr);
    ~FrmMain() override;

    // The Load event. A failure is returned, not shown: the window is then never shown.
    store::Status load();
    // Shows the window where the user left it, else centred on its screen, with the focus in
    // CmbCName.
    void showCentred();

    // Refresh procedures; each reads the store afresh.
    bool ReqCname();
    // A rename in the editor took the holdings along: the character view follows them when it
    // showed the old name.
    void holdingsRenamed(const QString& from, const QString& to);
    bool DisItem();
    bool Allitem();
    bool ItemBun();
    bool ReqItem();

    // The character view and item lookup.
    void CmbCName_Click();
    void FGCName_Click(int row);
    void FGItem_Click(int row);
    void FGAllItem_Click(int row);
    void FGDisItem_Click(int row);
    void CmbAllItemBun_Click();
    void CmbAllitem_Click();

    // Item entry, modification and deletion.
    void CmdInsert_Click();
    // Enter runs the entry, whatever the modifiers; true when the key was taken.
    bool CmbItem_KeyDown(int key, Qt::KeyboardModifiers shift);
    void CmditemMod_Click();
    void CmditemDel_Click();

    // Item transfer.
    void CmditemMove_Click();

    // Account commands and the two resets.
    void CmdCnameInsert_Click();
    void CmdCnameMod_Click();
    void CmdCnameDel_Click();
    void mCnameClear_Click();
    void mItemClear_Click();

    // The zoom of "보기" (frm_main_zoom.cpp): the whole layout and its fonts by one factor, in
    // percent, kept from one run to the next.
    int zoomPercent() const;
    void setZoomPercent(int percent);
    // The largest factor at which the whole window fits the area of its screen.
    void zoomToFit();
    // Where zoomToFit fits the window: the available geometry of the window's screen unless
    // given.
    void setScreenArea(std::function<QRect()> area) { m_screenArea = std::move(area); }

    // The item totals window, opened from "보기"; none until it is first opened.
    void showTotals();
    TotalsWindow* totalsWindow() const;
    // Fills the holders lookup with the item as if the user had picked it from CmbAllitem.
    void showItemInMain(const QString& item);
    // The whole-file check of the store, on a worker thread once the window shows; changes
    // wait for it. A failure is said as start-up says it, changes are refused from then on and
    // storeUnusable follows. `beforeRead` runs on the check's thread first (tests hold it so).
    void startFileCheck(std::function<void()> beforeRead = {});
    // Backups: the day's first in the background once the window shows, restoring one, and
    // the folder that holds them.
    void startDailyBackup();
    // Waits for the day's backup and reports a failure now.
    void settleDailyBackup();
    // Whether the day's backup is still being taken or not yet reported.
    bool dailyBackupPending() const { return m_dailyBackup != nullptr; }
    // A backup now, named and kept as the day's are; says where it went.
    void mBackupNow_Click();
    void mBackupRestore_Click();
    void mBackupFolder_Click();
    // Restores the backup at path, taken at `taken`, once the user confirms.
    void restoreBackup(const QString& path, const QDateTime& taken);

    // CSV from the File menu. Export writes the kind to the path; import reads the files,
    // previews them and stores them in one step once the user agrees.
    void mExport_Click();
    void mImport_Click();
    bool exportCsv(store::CsvKind kind, const QString& path);
    bool importCsv(const QStringList& paths);
    bool runImport(const store::ImportRows& rows);
    // Reads the checked files again as it stores them: their rows are never all held.
    bool runImport(const store::ImportPlan& checked, store::AlreadyStored stored);

private:
    using ImportWrite = std::function<store::Status(
        const std::function<bool(qint64, qint64)>& progress, store::ImportCounts& counts)>;
    bool runImportWith(qint64 rows, const ImportWrite& write);
    bool cancelledImport();

public:
    // The open character editor, if any.
    FrmCname* editor() const;
    Module1& state() const { return m_state; }
    store::Inventory& inventory() const { return m_inventory; }

    // Undo and redo of stored changes (the 편집 menu).
    void undo();
    void redo();
    // Undoes the step and every newer one, as one transaction.
    void undoThrough(qint64 stepId);
    void showHistory();
    store::History& history() { return m_history; }
    HistoryWindow* historyWindow() const;
    // Why undo is off in this store, said once at start; empty when it is on.
    QString historyProblem() const;

signals:
    // Once after every committed change, whichever window made it, undo and redo included.
    void storeChanged();
    // The file failed its whole-file check, and the user was told that the program ends.
    void storeUnusable();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One user action; the first store failure within it is shown once.
    class Action {
    public:
        explicit Action(FrmMain& f);
        ~Action();

    private:
        FrmMain& m_f;
    };

    void buildLayout();
    void buildViewMenu();
    void buildZoom();
    void updateZoomEntries();
    QRect screenArea() const;
    // What the window adds around the client area: its frame, the menu bar and the status bar.
    QSize zoomChrome() const;
    void buildCsvMenu(QMenu* file);
    void setUpColumns();
    void buildDesktopMenus(); // frm_main_desktop_menu.cpp
    void connectHandlers();
    // Shows a store failure, once per action. During Load it is kept for the caller.
    void fail(const QString& what, const store::Status& status);
    void info(const QString& text);
    bool ask(const QString& text);
    void showEditor();
    void buildBackupMenu(QMenu* file);
    // A backup before a table reset; false when it failed and the user chose not to go on.
    // A copy of the store taken now on a worker thread, the window turning meanwhile.
    store::Result<QString> takeBackup(store::BackupReason reason, const QString& busyText);
    bool backUpBeforeReset(const QString& busyText);
    void reportDailyBackup();
    void reportFileCheck();
    // Says why the file cannot serve, once, if its check failed.
    void settleFileCheck();
    bool fileCheckFailed() const;
    bool restoreNow(const QString& path, const QString& when);
    // After an undo, a redo or a restore: when the character the picker showed was among
    // `namesBefore` and is gone now, the picker and its fields go back to their first texts, so
    // that an entry asks for a character instead of storing holdings for no one. A name typed by
    // hand stays.
    void forgetGoneCharacter(const QStringList& namesBefore);
    // A page of FGDisItem that could not be read while it was painted.
    void sharedRowsFailed(const store::Status& status);
    // ItemBun after the three category boxes were emptied: their texts go too.
    bool ItemBunEmptied();
    bool fillCategories(bool keepTexts);
    struct GivenNames;
    void giveNames(QComboBox* box, const QStringList& names, const QString& text, GivenNames& last);
    // Whether a refresh gave the item name boxes and the character boxes their lists.
    struct Refreshed {
        bool itemNames = false, characters = false;
    };
    // The closing refresh of a modification, a deletion and a transfer.
    // `between`, when given, runs between its reads: a long action's turn of the event loop.
    Refreshed refreshAfterItemChange(const std::function<void()>& between = {});
    // After a pick turned out stale: every view that shows holdings, the search result too.
    Refreshed refreshAfterStalePick();
    // The picked holding as the pick loaded it.
    store::Holding pickedHolding() const;

    // Undo and redo (frm_main_undo.cpp).
    void buildEditMenu();
    // After the store took changes: the 편집 entries, the status bar, the text boxes' own
    // typing history, and storeChanged.
    void noticeCommits();
    // `undo` (if given) gets the step to undo next, as read for the entries.
    void updateUndoEntries(std::optional<store::Step>* undo = nullptr);
    void refreshAfterUndo();
    // Every view read again from a file that changed under the window: a character the pickers
    // show that it no longer holds goes from them. The picked holding stays, to be checked
    // against its row when it is changed.
    void refreshAfterFileChange();
    void freshTypingHistory();
    void attachUndoShortcuts(QWidget* window);
    // Runs long store work with a progress dialog that shows after half a second.
    void busy(const QString& text, const std::function<void()>& work);
    void stepFailed(bool undoing, const store::Status& s);

    store::Inventory& m_inventory;
    store::SharedListing m_sharedItems{m_inventory};
    // FGDisItem's cells, read from m_sharedItems as they are shown.
    SharedItemsModel m_sharedRows{m_sharedItems, this,
                                  [this](const store::Status& s) { sharedRowsFailed(s); },
                                  [this] { FGDisItem->viewport()->update(); }};
    Module1& m_state;
    QPointer<FrmCname> m_editor;
    QPointer<TotalsWindow> m_totals;
    quint64 m_commitsSeen = 0;
    int m_actionDepth = 0;
    bool m_reported = false;
    // While the views are read again before an action: a failure there is left to the action,
    // which meets it again in its own reads and writes.
    bool m_quietFailures = false;
    bool m_loading = false;
    store::Status m_loadFailure;
    store::History m_history{m_inventory.database()};
    QPointer<HistoryWindow> m_historyWindow;
    bool m_noticePending = false;
    bool m_moving = false; // an undo or redo runs; it says itself what it did
    // The newest step that undo would take back (its ID and time), to tell a new one.
    using StepKey = std::pair<qint64, qint64>;
    StepKey m_newestStep;
    QObject* m_typingKeys = nullptr;
    QAction* mUndo = nullptr;
    QAction* mRedo = nullptr;
    QAction* mHistory = nullptr;
    QString m_itemGridOwner; // the character whose holdings FGItem shows
    // Its listing as ReqItem last filled it, and where ReqItem is in the store's change feed:
    // the next ReqItem may read the rows changed since alone.
    store::TextTable m_itemRows{4};
    // Past this many rows changed, a grid is read whole as quickly.
    static constexpr size_t kRowsReread = 256;
    store::ChangeFeed::Reader m_itemsSeen;
    bool m_itemsShown = false;
    QString m_holdersItem; // the item whose holders FGAllItem shows
    bool m_holdersShown = false;
    // The character table as ReqCname last read it, and where ReqCname is in the change feed.
    store::ChangeFeed::Reader m_charactersSeen;
    bool m_charactersShown = false;
    store::CharacterList m_characters{m_inventory};
    QStringList m_pickerNames, m_allNames;
    // The item names CmbAllitem and CmbItem were last given by Allitem, and the lists they then
    // held: a box that holds that very list still holds those names.
    struct GivenNames {
        QStringList given, held;
    };
    GivenNames m_allitemGiven, m_itemGiven;
    // CmbItem's list as the category filter last saw it, and whether it is in order.
    QStringList m_itemBoxSeen;
    bool m_itemBoxSorted = false;
    std::unique_ptr<store::BackgroundBackup> m_dailyBackup;
    // Declared after the backup, which waits for it: gone first, it lets the backup end.
    std::unique_ptr<store::IntegrityCheck> m_fileCheck;
    bool m_fileCheckReported = false;

    // Controls, named as their objectName.
    QComboBox* CmbCName = nullptr;
    QLineEdit* TxtCName = nullptr;
    QLineEdit* TxtCSite = nullptr;
    QLineEdit* TxtLocation = nullptr;
    QComboBox* CmbItem = nullptr;
    toolkit::Grid* FGItem = nullptr;
    QPushButton* CmdInsert = nullptr;
    toolkit::Grid* FGCName = nullptr;
    QPushButton* CmdCnameInsert = nullptr;
    QPushButton* CmdCnameDel = nullptr;
    toolkit::Grid* FGAllItem = nullptr;
    QComboBox* CmbAllitem = nullptr;
    toolkit::Grid* FGDisItem = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtmodCount = nullptr;
    QLineEdit* txtmodItem = nullptr;
    QPushButton* CmditemMod = nullptr;
    QPushButton* CmditemDel = nullptr;
    QComboBox* CmbmoveCname = nullptr;
    QLineEdit* txtmoveItem = nullptr;
    QLineEdit* txtmoveCount = nullptr;
    QPushButton* CmditemMove = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* CmbAllItemBun = nullptr;
    QComboBox* CmbFGitemBun = nullptr;
    QComboBox* CmdmodItemBun = nullptr;
    QPushButton* CmdCnameMod = nullptr;
    QLineEdit* txtinsertCount = nullptr;
    QAction* mCnameClear = nullptr;
    QAction* mItemClear = nullptr;
    toolkit::SearchCompleter* m_itemSearch = nullptr;
    QAction* mItemTotals = nullptr;
    QAction* mExport = nullptr;
    bool m_columnsConnected = false;
    QAction* mImport = nullptr;
    std::unique_ptr<toolkit::LayoutZoom> m_zoom;
    std::function<QRect()> m_screenArea;
    QAction* mZoomIn = nullptr;
    QAction* mZoomOut = nullptr;
    QAction* mZoomReset = nullptr;
    QAction* mZoomFit = nullptr;
    QAction* mBackupNow = nullptr;
    QAction* mBackupRestore = nullptr;
    QAction* mBackupFolder = nullptr;
};

// The texts the input fields start with; a field still showing its own counts as not filled in.
namespace placeholder {
inline const QString CmbCName = QStringLiteral("캐릭명 선택");
inline const QString TxtCName = QStringLiteral("계정명");
inline const QString TxtCSite = QStringLiteral("넷/다");
inline const QString TxtLocation = QStringLiteral("캐릭 위치");
inline const QString CmbItem = QStringLiteral("입력할 아이템 명");
inline const QString CmbAllitem = QStringLiteral("아이템 선택");
inline const QString Category = QStringLiteral("분류 선택");
inline const QString Count = QStringLiteral("수량");
inline const QString txtmodItem = QStringLiteral("수정할 아이템 명");
inline const QString CmbmoveCname = QStringLiteral("이동할 캐릭터 명");
inline const QString txtmoveItem = QStringLiteral("이동할 아이템 명");
inline const QString txtmoveCount = QStringLiteral("이동할 수량");
} // namespace placeholder
