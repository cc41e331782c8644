#include "app/startup.h"

#include "app/legacy_prompt.h"
#include "state/failure_text.h"
#include "store/legacy_import.h"
#include "store/schema.h"
#include "store/store_files.h"
#include "toolkit/fonts.h"
#include "toolkit/message_box.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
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
    toolkit::MessageBox::information(
        nullptr,
        what + QStringLiteral("\n\n파일: ") + describePath(path) + QStringLiteral("\n\n") +
            state::failureCause(s) + state::engineNote(s) +
            (untouched ? QStringLiteral("\n\n프로그램을 종료합니다. 파일은 바뀌지 않았습니다.")
                       : QStringLiteral("\n\n프로그램을 종료합니다.")));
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
    if (const store::Status s = store::openStore(db, path); !s) {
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

} // namespace

QString defaultStorePath() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kFileName);
    if (QFileInfo::exists(beside))
        return beside;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(data).filePath(kFileName);
}

bool storePathFromArguments(const QStringList& arguments, QString* path, QString* error) {
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("data file"),
                                QStringLiteral("PATH"));
    parser.addOption(db);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return false;
    }
    *path = parser.isSet(db) ? parser.value(db) : defaultStorePath();
    if (path->isEmpty()) {
        *error = QStringLiteral("--db needs a path");
        return false;
    }
    return true;
}

int start(Session& session, const QString& path) {
    if (const int rc = openOrCreate(session.db, path); rc != Started)
        return rc;
    session.window = std::make_unique<FrmMain>(session.inventory, session.state);
    if (const store::Status s = session.window->load(); !s) {
        session.window.reset();
        session.db.close();
        refuse(QStringLiteral("데이터 파일을 읽지 못했습니다."), path, s);
        return StoreUnusable;
    }
    session.window->showCentred();
    // The data stays usable; only undo is off, said once.
    if (const QString why = session.window->historyProblem(); !why.isEmpty())
        toolkit::MessageBox::information(session.window.get(), why);
    return Started;
}

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesk_Item"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));
    loadTranslations(app);
    toolkit::installKoreanFallback();

    QString path, error;
    if (!storePathFromArguments(QApplication::arguments(), &path, &error)) {
        toolkit::MessageBox::information(
            nullptr, QStringLiteral("명령줄 인수를 이해할 수 없습니다: ") + error +
                         QStringLiteral("\n\n사용법: Vesk_Item [--db 데이터파일]"));
        return BadArguments;
    }
    Session session;
    if (const int rc = start(session, path); rc != Started)
        return rc;
    return app.exec();
}

} // namespace app
