#include "app/startup.h"

#include "app/command_line.h"
#include "app/legacy_prompt.h"
#include "app/single_instance.h"
#include "state/failure_text.h"
#include "store/legacy_import.h"
#include "store/schema.h"
#include "store/schema_upgrade.h"
#include "store/store_files.h"
#include "toolkit/fonts.h"
#include "toolkit/message_box.h"
#include "toolkit/window_geometry.h"
#include "version.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTranslator>

namespace app {

namespace {

constexpr char kFileName[] = "Vesk_ACCESS.mdb";

QString describePath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// `untouched`: a file was there before and still is as it was.
void refuse(const QString& what, const QString& path, const store::Status& s,
            bool untouched = true) {
    toolkit::MessageBox::information(nullptr, state::storeFileText(what, path, s) +
                                                  state::endingNote(untouched));
}

// No store at the path, or an empty file there: first a conversion that a kill stopped just
// before its end is finished, then a new store is offered.
int createOrResume(store::Database& db, const QString& path, bool* resumed) {
    namespace legacy = store::legacy;
    const bool empty = store::isEmptyFile(path);
    const auto r = legacy::resumeInterrupted(path);
    if (!r.ok()) {
        refuse(QStringLiteral("중단된 Access 파일 변환을 마치지 못했습니다."), path, r.status,
               false);
        return NoStore;
    }
    if (r.value.outcome == legacy::Resumed::Finished) {
        toolkit::MessageBox::information(
            nullptr,
            QStringLiteral("지난번 Access 파일 변환이 마지막 단계에서 중단되었습니다. 변환된 "
                           "데이터 파일을 제자리에 두어 변환을 마쳤습니다.\n\n파일: ") +
                describePath(path) +
                QStringLiteral("\n\n원래 Access 파일은 지우지 않고 다음 이름으로 보관했습니다.\n") +
                describePath(r.value.originalPath));
        *resumed = true;
        return Started;
    }
    if (r.value.outcome == legacy::Resumed::Restored) {
        *resumed = true; // the Access file is back at the path: the conversion is offered again
        return Started;
    }
    const QString intro =
        empty ? QStringLiteral("데이터 파일이 비어 있습니다(0바이트). 파일을 만드는 중에 "
                               "프로그램이 중단되었던 것 같습니다.\n\n파일: ")
              : QStringLiteral("데이터 파일이 없습니다.\n\n파일: ");
    if (!toolkit::MessageBox::question(nullptr, intro + describePath(path) +
                                                    QStringLiteral("\n\n이 위치에 새 빈 데이터 "
                                                                   "파일을 만들까요?")))
        return NoStore;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const store::Status s = store::createStoreInPlace(db, path); !s) {
        refuse(QStringLiteral("새 데이터 파일을 만들지 못했습니다."), path, s,
               empty && store::isEmptyFile(path));
        return NoStore;
    }
    return Started;
}

int openOrCreate(store::Database& db, const QString& path) {
    // What a start killed while it created a store left beside it is of no use.
    for (const QString& scratch : store::scratchFiles(path, QStringLiteral("creating")))
        store::removeScratch(scratch);
    if (!QFileInfo::exists(path) || store::isEmptyFile(path)) {
        bool resumed = false;
        const int rc = createOrResume(db, path, &resumed);
        // A conversion resumed leaves the store, or the Access file again, to be opened below.
        if (rc != Started || !resumed)
            return rc;
    }
    switch (offerLegacyImport(path, nullptr)) {
    case LegacyOutcome::NotLegacy:
    case LegacyOutcome::Converted:
        break;
    case LegacyOutcome::Declined:
        return NoStore;
    case LegacyOutcome::Failed:
        return StoreUnusable;
    }
    // Every page is read once the window shows, not here: on a large store that would hold
    // the window back for most of its start.
    if (const store::Status s = store::openStoreForStart(db, path); !s) {
        refuse(QStringLiteral("데이터 파일을 사용할 수 없습니다."), path, s);
        return StoreUnusable;
    }
    return Started;
}

void loadTranslations(QApplication& app) {
    auto* qt = new QTranslator(&app);
    const QStringList dirs = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              QCoreApplication::applicationDirPath() + "/translations"};
    for (const QString& dir : dirs)
        if (qt->load(QStringLiteral("qtbase_ko"), dir)) {
            app.installTranslator(qt);
            return;
        }
}

void setNames() {
    QCoreApplication::setApplicationName(QStringLiteral("Vesk_Item"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VESK_VERSION));
}

// Standard output for what was asked for, standard error with the usage for a mistake.
int answerInText(const Arguments& a) {
    const bool bad = a.action == Arguments::Bad;
    QTextStream out(bad ? stderr : stdout);
    out.setEncoding(QStringConverter::System);
    switch (a.action) {
    case Arguments::Help:
        out << usageText();
        return Started;
    case Arguments::Version:
        out << versionText();
        return Started;
    default:
        out << a.error << "\n\n" << usageText();
        return BadArguments;
    }
}

QIcon programIcon() {
    QIcon icon;
    for (const int size : {48, 256})
        icon.addFile(QStringLiteral(":/icons/vesk_item_%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

QString defaultStorePath() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kFileName);
    if (QFileInfo::exists(beside))
        return beside;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(data).filePath(kFileName);
}

bool storePathFromArguments(const QStringList& arguments, QString* path, QString* error) {
    const Arguments a = parseArguments(arguments);
    if (a.action != Arguments::Run) {
        *error = a.error;
        return false;
    }
    *path = a.path;
    return true;
}

int start(Session& session, const QString& path) {
    if (const int rc = openOrCreate(session.db, path); rc != Started)
        return rc;
    session.window = std::make_unique<FrmMain>(session.inventory, session.state);
    if (const store::Status s = session.window->load(); !s) {
        session.window.reset();
        // A damaged page met on the way: said as the whole-file check says it.
        const store::Status whole = s.cause() == store::Status::Cause::Damaged
                                        ? store::checkWholeFile(session.db)
                                        : store::Status();
        session.db.close();
        if (!whole)
            refuse(QStringLiteral("데이터 파일을 사용할 수 없습니다."), path, whole);
        else
            refuse(QStringLiteral("데이터 파일을 읽지 못했습니다."), path, s);
        return StoreUnusable;
    }
    // Read whole by the start if it had anything to lay down; a store that cannot take it works
    // as it is.
    (void)store::upgradeSchema(session.db);
    session.window->showCentred();
    // Its message says that the program ends, and so it does.
    QObject::connect(session.window.get(), &FrmMain::storeUnusable,
                     [] { QCoreApplication::exit(StoreUnusable); });
    session.window->startFileCheck();
    session.window->startDailyBackup();
    // The data stays usable; only undo is off, said once.
    if (const QString why = session.window->historyProblem(); !why.isEmpty())
        toolkit::MessageBox::information(session.window.get(), why);
    return Started;
}

int run(int argc, char** argv) {
    // The usage and the version need no window system: they work over a plain terminal too.
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication core(argc, argv);
        setNames();
        return answerInText(parseArguments(QCoreApplication::arguments()));
    }
    QApplication app(argc, argv);
    setNames();
    QGuiApplication::setDesktopFileName(QStringLiteral(VESK_DESKTOP_ID));
    QApplication::setWindowIcon(programIcon());
    loadTranslations(app);
    toolkit::installKoreanFallback();

    const Arguments arguments = parseArguments(QApplication::arguments());
    if (arguments.action != Arguments::Run)
        return answerInText(arguments);

    SingleInstance instance(arguments.path);
    switch (instance.claim()) {
    case SingleInstance::Claim::Owner:
        break;
    case SingleInstance::Claim::HandedOver:
        return Started;
    case SingleInstance::Claim::Unreachable:
        toolkit::MessageBox::information(
            nullptr, QStringLiteral("이 데이터 파일로 Vesk_Item이 이미 실행 중이지만 응답하지 "
                                    "않습니다.\n\n파일: ") +
                         describePath(arguments.path) +
                         QStringLiteral("\n\n실행 중인 Vesk_Item을 끝낸 뒤 다시 실행하세요. "
                                        "파일은 바뀌지 않았습니다."));
        return StoreUnusable;
    case SingleInstance::Claim::NoPrivateFolder:
        if (!toolkit::MessageBox::question(
                nullptr,
                QStringLiteral(
                    "이 데이터 파일로 Vesk_Item이 이미 실행 중인지 확인할 수 "
                    "없습니다. 확인에 쓰는 사용자 전용 폴더를 쓸 수 없습니다.\n\n파일: ") +
                    describePath(arguments.path) + QStringLiteral("\n폴더: ") +
                    QDir::toNativeSeparators(instance.folder()) + QStringLiteral("\n") +
                    instance.problem() +
                    QStringLiteral("\n\n그래도 열까요? 같은 파일을 두 Vesk_Item이 함께 쓰면 "
                                   "한쪽에서 입력한 내용이 사라질 수 있습니다."),
                toolkit::MessageBox::No))
            return NoStore;
        break;
    }

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vesk_Item"),
                       QStringLiteral("Vesk_Item"));
    toolkit::WindowGeometry::setSettings(&settings);
    Session session;
    int rc = start(session, arguments.path);
    if (rc == Started) {
        // The start may have made the file, or put a converted one in its place.
        instance.holdFileNowThere();
        instance.setWindow(session.window.get());
        rc = app.exec();
    }
    toolkit::WindowGeometry::setSettings(nullptr);
    return rc;
}

} // namespace app
