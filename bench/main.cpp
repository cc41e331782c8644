// The benchmark: builds stores M, L and XL, drives the real windows on each in a process of its
// own (so that each peak memory figure is that store's alone), and sets every action against
// the reference statements run by the sqlite3 shell on the same file.

#include "drive.h"
#include "report.h"
#include "store_gen.h"

#include "toolkit/fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// The offscreen platform's notes on every window shown, raised or grabbing input say nothing
// about the program.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // These are matched at the start of the message, while propagateSizeHints below is matched
    // anywhere in it.
    static const QLatin1String kPlatformNotes[] = {
        QLatin1String("This plugin does not support raise()"),
        QLatin1String("This plugin does not support grabbing the keyboard"),
        QLatin1String("This plugin does not support grabbing the mouse"),
        QLatin1String("QStandardPaths:")};
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    for (QLatin1String note : kPlatformNotes)
        if (text.startsWith(note))
            return;
    // Standard error, because the child's standard output must hold nothing but the JSON that main
    // parses.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// A screen of the size most users have, so that every grid is painted as they see it: the
// offscreen platform's own is 800 by 800.
bool fullHdScreen(const QTemporaryDir& dir) {
    const QJsonObject screen{{"name", "bench"},      {"x", 0},         {"y", 0},
                             {"width", 1920},        {"height", 1080}, {"logicalDpi", 96},
                             {"logicalBaseDpi", 96}, {"dpr", 1.0}};
    QFile f(dir.filePath("screen.json"));
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson()) < 0)
        return false;
    // Closed before the path is handed on, so that the buffered text is in the file when the
    // platform plugin reads it.
    f.close();
    // Has to happen before QApplication is constructed, since that is when Qt picks and configures
    // its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(f.fileName()));
    return true;
}

// One measuring process. It takes the arguments after --child by position (pristine store, working
// copy, repetitions, warm-up, reference runs, history), drives that one store and writes the
// result as compact JSON. The list must stay in step with the one main passes to run.start.
int child(int argc, char** argv, const QStringList& args) {
    // Declared before the application object, so the folder holding the screen configuration is
    // removed only after that object is gone.
    QTemporaryDir screenDir;
    // A platform already chosen in the environment wins; the full HD screen is set up only when
    // there is none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !fullHdScreen(screenDir)) {
        std::fprintf(stderr, "cannot write the screen configuration\n");
        return 1;
    }
    qInstallMessageHandler(quietPlatform);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesk_Item"));
    toolkit::installKoreanFallback();
    bench::DriveOptions o;
    o.pristine = args.value(0);
    o.work = args.value(1);
    o.reps = args.value(2).toInt();
    o.warmup = args.value(3).toInt();
    o.referenceRuns = args.value(4).toInt();
    // Only the exact word no-history turns recording off; a missing sixth argument leaves it on.
    o.history = args.value(5) != QLatin1String("no-history");
    const QByteArray out = QJsonDocument(bench::drive(o)).toJson(QJsonDocument::Compact);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

} // namespace

// The child flag is looked for before any application object exists: a process may hold just one,
// and the child needs a QApplication made after its platform is set, where the parent gets by with
// a QCoreApplication.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--child") {
            QStringList rest;
            for (int k = i + 1; k < argc; ++k)
                rest << QString::fromLocal8Bit(argv[k]);
            return child(argc, argv, rest);
        }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Times every user action on generated stores M, L and XL.");
    parser.addHelpOption();
    const QCommandLineOption json("json", "Print the figures as JSON on standard output.");
    const QCommandLineOption reps("reps", "Timed repetitions of each action.", "N", "21");
    const QCommandLineOption warmup("warmup", "Untimed repetitions before them.", "N", "3");
    const QCommandLineOption refRuns("reference-runs", "Shell runs per reference R (median).", "N",
                                     "5");
    const QCommandLineOption stores(QStringList{"store", "stores"}, "Which stores, of M, L and XL.",
                                    "LIST", "M,L,XL");
    const QCommandLineOption keep(
        "keep", "Build the stores in DIR and keep them; one already there is used again.", "DIR");
    const QCommandLineOption noHistory(
        "no-history", "Record no undo steps (and time no undo), to weigh what recording costs.");
    const QCommandLineOption rounds(
        "rounds",
        "Run every store this many times, the stores taking turns, and pool the samples: a slow "
        "spell of the machine then weighs on each store alike.",
        "N", "1");
    parser.addOptions({json, reps, warmup, refRuns, stores, keep, noHistory, rounds});
    parser.process(app);
    // Round 0 provides the result that later rounds are pooled into, so at least one round has to
    // run.
    if (parser.value(reps).toInt() < 1 || parser.value(rounds).toInt() < 1) {
        std::fprintf(stderr, "--reps and --rounds must be at least 1\n");
        return 2;
    }

    QTemporaryDir tmp;
    const QString dir = parser.isSet(keep) ? parser.value(keep) : tmp.path();
    QDir().mkpath(dir);

    // Keeps the order given on the command line. The growth tables compare neighbours in this
    // order, so "L,M" reports growth from L to M.
    std::vector<const bench::StoreSize*> chosen;
    for (const QString& which : parser.value(stores).split(',', Qt::SkipEmptyParts)) {
        const bench::StoreSize* size = nullptr;
        for (const bench::StoreSize* s : {&bench::kStoreM, &bench::kStoreL, &bench::kStoreXL})
            if (which.trimmed().compare(QLatin1String(s->name), Qt::CaseInsensitive) == 0)
                size = s;
        if (!size) {
            std::fprintf(stderr, "unknown store %s: M, L or XL\n", qPrintable(which));
            return 2;
        }
        chosen.push_back(size);
    }

    QStringList pristines, works;
    for (const bench::StoreSize* size : chosen) {
        pristines << QDir(dir).filePath(QStringLiteral("store_%1.db").arg(size->name));
        works << QDir(dir).filePath(QStringLiteral("Vesk_ACCESS_%1.mdb").arg(size->name));
        QString error;
        std::fprintf(stderr, "building store %s...\n", size->name);
        // With --keep, a store is reused on the strength of its file existing, without a look at
        // its contents; delete the file to have it built anew.
        if (!(parser.isSet(keep) && QFileInfo::exists(pristines.back())) &&
            !bench::buildStore(*size, pristines.back(), &error)) {
            std::fprintf(stderr, "cannot build store %s: %s\n", size->name, qPrintable(error));
            return 1;
        }
    }

    // Sized up front so that index i means the same store here as in chosen, pristines and works.
    std::vector<QJsonObject> driven(chosen.size());
    // Rounds are the outer loop, so stores M and L with two rounds run as M, L, M, L rather than
    // M, M, L, L.
    for (int round = 0; round < parser.value(rounds).toInt(); ++round)
        for (size_t i = 0; i < chosen.size(); ++i) {
            std::fprintf(stderr, "timing store %s, round %d...\n", chosen[i]->name, round + 1);
            QProcess run;
            // The child's messages go straight to the terminal, while its standard output is kept
            // back for parsing.
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Only round 0 asks for reference runs; later rounds pass 0, and pool keeps the first
            // round's reference unless it is negative.
            run.start(QCoreApplication::applicationFilePath(),
                      {"--child", pristines[qsizetype(i)], works[qsizetype(i)], parser.value(reps),
                       parser.value(warmup), round == 0 ? parser.value(refRuns) : "0",
                       parser.isSet(noHistory) ? "no-history" : "history"});
            // -1 waits without limit; the default would give up after 30 seconds.
            run.waitForFinished(-1);
            const QJsonDocument doc = QJsonDocument::fromJson(run.readAllStandardOutput());
            // A crash, a non-zero exit code or output that is not a JSON object ends the whole
            // benchmark. Nothing has been printed to standard output by then, so the figures of
            // the stores already timed are lost too.
            if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0 ||
                !doc.isObject()) {
                std::fprintf(stderr, "the run on store %s failed\n", chosen[i]->name);
                return 1;
            }
            driven[i] = round == 0 ? doc.object() : bench::pool(driven[i], doc.object());
        }
    QJsonArray results;
    for (size_t i = 0; i < chosen.size(); ++i)
        results.append(bench::summarise(chosen[i]->name, driven[i]));

    QString text;
    if (parser.isSet(json)) {
        text = QString::fromUtf8(QJsonDocument(QJsonObject{{"stores", results}}).toJson());
    } else {
        for (const QJsonValue& s : results)
            text += bench::table(s.toObject()) + "\n";
        // Starts at 1 to pair each store with the one before it: M, L, XL gives M to L and L to
        // XL, and a single store gives no growth table.
        for (qsizetype i = 1; i < results.size(); ++i)
            text += bench::growth(results[i - 1].toObject(), results[i].toObject());
    }
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
