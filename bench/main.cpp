// The benchmark: builds stores M and L, drives the real windows on each in a process of its
// own (so that each peak memory figure is that store's alone), and sets every action against
// the reference statements run by the sqlite3 shell on the same file.

#include "drive.h"
#include "report.h"
#include "store_gen.h"

#include "toolkit/fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The offscreen platform's notes on every window shown say nothing about the program.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("propagateSizeHints")) ||
        text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

int child(int argc, char** argv, const QStringList& args) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    o.history = args.value(5) != QLatin1String("no-history");
    const QByteArray out = QJsonDocument(bench::drive(o)).toJson(QJsonDocument::Compact);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

} // namespace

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
    parser.setApplicationDescription("Times every user action on generated stores M and L.");
    parser.addHelpOption();
    const QCommandLineOption json("json", "Print the figures as JSON on standard output.");
    const QCommandLineOption reps("reps", "Timed repetitions of each action.", "N", "21");
    const QCommandLineOption warmup("warmup", "Untimed repetitions before them.", "N", "3");
    const QCommandLineOption refRuns("reference-runs", "Shell runs per reference R (median).", "N",
                                     "5");
    const QCommandLineOption stores("stores", "Which stores, of M and L.", "LIST", "M,L");
    const QCommandLineOption keep("keep", "Build the stores in DIR and keep them.", "DIR");
    const QCommandLineOption noHistory(
        "no-history", "Record no undo steps (and time no undo), to weigh what recording costs.");
    parser.addOptions({json, reps, warmup, refRuns, stores, keep, noHistory});
    parser.process(app);
    if (parser.value(reps).toInt() < 1) {
        std::fprintf(stderr, "--reps must be at least 1\n");
        return 2;
    }

    QTemporaryDir tmp;
    const QString dir = parser.isSet(keep) ? parser.value(keep) : tmp.path();
    QDir().mkpath(dir);

    QJsonArray results;
    for (const QString& which : parser.value(stores).split(',', Qt::SkipEmptyParts)) {
        const bench::StoreSize& size = which == "M" ? bench::kStoreM : bench::kStoreL;
        const QString pristine = QDir(dir).filePath(QStringLiteral("store_%1.db").arg(size.name));
        const QString work =
            QDir(dir).filePath(QStringLiteral("Vesk_ACCESS_%1.mdb").arg(size.name));
        QString error;
        std::fprintf(stderr, "building store %s...\n", size.name);
        if (!bench::buildStore(size, pristine, &error)) {
            std::fprintf(stderr, "cannot build store %s: %s\n", size.name, qPrintable(error));
            return 1;
        }
        std::fprintf(stderr, "timing store %s...\n", size.name);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  {"--child", pristine, work, parser.value(reps), parser.value(warmup),
                   parser.value(refRuns), parser.isSet(noHistory) ? "no-history" : "history"});
        run.waitForFinished(-1);
        const QJsonDocument doc = QJsonDocument::fromJson(run.readAllStandardOutput());
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0 || !doc.isObject()) {
            std::fprintf(stderr, "the run on store %s failed\n", size.name);
            return 1;
        }
        results.append(bench::summarise(size.name, doc.object()));
    }

    QString text;
    if (parser.isSet(json)) {
        text = QString::fromUtf8(QJsonDocument(QJsonObject{{"stores", results}}).toJson());
    } else {
        for (const QJsonValue& s : results)
            text += bench::table(s.toObject()) + "\n";
        if (results.size() == 2)
            text += bench::growth(results[0].toObject(), results[1].toObject());
    }
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
