#include "app/startup.h"

#include "app/legacy_prompt.h"
#include "state/failure_text.h"
#include "store/schema.h"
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

void refuse(const QString& what, const QString& path, const store::Status& s) {
    toolkit::MessageBox::information(
        nullptr, what + QStringLiteral("\n\n파일: ") + describePath(path) + QStringLiteral("\n\n") +
                     state::failureCause(s) + state::engineNote(s) +
                     QStringLiteral("\n\n프로그램을 종료합니다. 파일은 바뀌지 않았습니다."));
}

int openOrCreate(store::Database& db, const QString& path) {
    if (!QFileInfo::exists(path)) {
        if (!toolkit::MessageBox::question(
                nullptr, QStringLiteral("데이터 파일이 없습니다.\n\n파일: ") + describePath(path) +
                             QStringLiteral("\n\n이 위치에 새 빈 데이터 파일을 만들까요?")))
            return NoStore;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (const store::Status s = store::createStore(db, path); !s) {
            refuse(QStringLiteral("새 데이터 파일을 만들지 못했습니다."), path, s);
            return NoStore;
        }
        return Started;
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
