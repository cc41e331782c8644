/*
 * Turns the program's arguments into one action with a path or an error text, and supplies the
 * usage and version texts. parseArguments settles on the first case that applies: a parse error,
 * help, version, a stray argument, then the data file. asksForTextOnly works on the raw argv, so
 * it can run before an application object exists; usageText asks Qt for folders and needs that
 * object and its name set first.
 */
#include "app/command_line.h"

#include "app/startup.h"
#include "version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstring>

namespace app {

Arguments parseArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    // By default Qt reads -help as the bundled letters h, e, l and p. This mode makes it equal to
    // --help, in line with the single-dash words asksForTextOnly accepts.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({db, help, version});

    Arguments a;
    // parse() reports a failure and returns, where process() would print its own message and exit.
    if (!parser.parse(arguments)) {
        a.action = Arguments::Bad;
        const QStringList unknown = parser.unknownOptionNames();
        // A value missing after --db also fails the parse but adds no unknown name.
        if (!unknown.isEmpty()) {
            const QString& name = unknown.first();
            // Qt gives the name without its dashes, so they are put back by length: x becomes -x,
            // foo becomes --foo.
            a.error = QStringLiteral("알 수 없는 옵션입니다: ") +
                      (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        } else {
            a.error = QStringLiteral("--db 다음에 데이터 파일의 경로가 있어야 합니다.");
        }
        return a;
    }
    // Tested ahead of the stray arguments, so "--help extra" still shows the usage.
    if (parser.isSet(help)) {
        a.action = Arguments::Help;
        return a;
    }
    if (parser.isSet(version)) {
        a.action = Arguments::Version;
        return a;
    }
    if (!parser.positionalArguments().isEmpty()) {
        a.action = Arguments::Bad;
        a.error = QStringLiteral("알 수 없는 인수입니다: ") + parser.positionalArguments().first();
        return a;
    }
    a.path = parser.isSet(db) ? parser.value(db) : defaultStorePath();
    // An empty value, as in --db "", parses without error and is caught here.
    if (a.path.isEmpty()) {
        a.action = Arguments::Bad;
        a.error = QStringLiteral("--db 다음에 데이터 파일의 경로가 있어야 합니다.");
    }
    return a;
}

bool asksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* word : {"-h", "--help", "-help", "-v", "--version", "-version"})
            if (std::strcmp(argv[i], word) == 0)
                return true;
    return false;
}

QString usageText() {
    const QString beside = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString data =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // Both folders go into a single arg() call, so a "%2" inside the first folder's name is not
    // taken for a placeholder.
    return QStringLiteral(
               "사용법: Vesk_Item [--db 데이터파일]\n"
               "\n"
               "여러 캐릭터가 가진 게임 아이템을 관리합니다.\n"
               "\n"
               "옵션:\n"
               "  --db 경로       이 데이터 파일을 엽니다.\n"
               "  -h, --help      이 사용법을 보이고 끝냅니다.\n"
               "  -v, --version   버전을 보이고 끝냅니다.\n"
               "\n"
               "옵션 없이 실행하면 데이터 파일 Vesk_ACCESS.mdb를 다음 순서로 찾아 엽니다.\n"
               "  1. 프로그램 파일이 있는 폴더: %1\n"
               "  2. 사용자 데이터 폴더: %2\n"
               "1에 파일이 없으면 2의 파일을 쓰고, 2에도 없으면 새 빈 데이터 파일을 만들지 "
               "묻습니다.\n"
               "같은 데이터 파일로 이미 실행 중이면 그 창을 앞으로 가져오고 끝냅니다.\n")
        .arg(beside, data);
}

QString versionText() {
    return QStringLiteral("Vesk_Item " VESK_VERSION "\n");
}

} // namespace app
