/*
 * Tests CSV from single bytes up to the main window: reading whole and in pieces, writing,
 * exporting, checking files before an import, and importing with its cancels and failures. Store
 * tests export from one TempStore, check the files with planImport() and give the planned rows to
 * importRows() on another. Window tests use MainFixture, whose importCsv() waits in a modal
 * preview, so onPreview() and the answers to message boxes are set up before the call. Results are
 * compared as flat strings, from describe() for records and tableRows() for tables.
 */
#include "support/ui.h"

#include "store/csv.h"
#include "store/csv_files.h"
#include "store/history.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// CSV in and out: the codec, the export, the checks of an import and the import itself.

namespace {

// Records as "line:field|field", joined by " / "; or the error.
QString describe(const store::csv::Parsed& p) {
    using E = store::csv::Parsed::Error;
    // The error is looked at before the records, so a failed input is described by its error
    // alone, whatever was read ahead of it.
    if (p.error == E::NotUtf8)
        return "not UTF-8";
    if (p.error == E::Malformed)
        return QStringLiteral("malformed at %1").arg(p.errorLine);
    QStringList out;
    for (const store::csv::Record& r : p.records)
        out << QStringLiteral("%1:%2").arg(r.line).arg(r.fields.join('|'));
    return out.join(" / ");
}

// Records as "line:field|field", a field past `longest` bytes as "<long>" when it was cut to
// a few kilobytes at most, and " cut" after a record that had one.
QString describeCut(const store::csv::Parsed& p, qsizetype longest) {
    // Sizes are bytes of UTF-8, as the limit is, so a Hangul syllable counts as 3. With a limit of
    // 100, a field of 4,096 bytes shows as "<long>", but one of 9,000 shows as "<9000 bytes>" and
    // fails the comparison, because 100 + 8,192 is the most that a cut field may have.
    if (!p.ok())
        return describe(p);
    QStringList out;
    for (const store::csv::Record& r : p.records) {
        QStringList fields;
        for (const QString& f : r.fields) {
            const qsizetype bytes = f.toUtf8().size();
            // A negative limit means none here, and the field is shown in full.
            if (longest < 0 || bytes <= longest)
                fields << f;
            else if (bytes <= longest + (8 << 10))
                fields << QStringLiteral("<long>");
            else
                fields << QStringLiteral("<%1 bytes>").arg(bytes);
        }
        // The line number is filled in first and the two texts in one call, so a "%1" inside a
        // field is not taken for a placeholder.
        out << QStringLiteral("%1:%2%3").arg(r.line).arg(fields.join('|'), r.cut ? " cut" : "");
    }
    return out.join(" / ");
}

// Runs `act` on the import's preview once it shows: the check of the files before it turns
// the event loop too.
void onPreview(const std::function<void(QWidget*)>& act) {
    // importCsv() does not return while its preview is open, so the reaction has to come from a
    // timer that fires inside the dialog's own event loop. Another modal widget may be up earlier,
    // which is why the object name is checked and the timer keeps polling until it fits.
    auto* poll = new QTimer;
    poll->setInterval(1);
    // `act` is copied into the slot because onPreview() returns long before the timer finds the
    // dialog. What `act` itself captures by reference must live until the preview has closed.
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        QWidget* d = QApplication::activeModalWidget();
        if (!d || d->objectName() != "DlgImportPreview")
            return;
        // Stopped before `act` runs: a click in there may turn the event loop, and a running timer
        // would then call `act` a second time. The timer is deleted later because this code runs
        // within its own signal.
        poll->stop();
        poll->deleteLater();
        act(d);
    });
    poll->start();
}

// The file is closed when `f` goes out of scope, so its bytes can be read by the time this
// returns. A failed QVERIFY leaves only this helper; the test is marked as failed, but its caller
// runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// NULL is written as "<null>" to keep it apart from empty text. The rows come in the order of the
// statement, so a statement that gives several needs an ORDER BY to be comparable.
QStringList tableRows(TempStore& s, const char* sql) {
    QStringList out;
    store::Query q = s.db().query(sql);
    while (q->next()) {
        QStringList cells;
        for (int c = 0; c < q->columnCount(); ++c)
            cells << (q->isNull(c) ? QStringLiteral("<null>") : q->text(c));
        out << cells.join('|');
    }
    return out;
}

// Ordered by ID but without showing it: the order of storing is compared, while two stores may
// number the same rows differently.
const char kHoldingsSql[] = "SELECT 캐릭명, 아이템, 수량, 분류 FROM 아이템T ORDER BY ID";
const char kCharactersSql[] = "SELECT 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T ORDER BY ID";
// A large import builds the indexes anew: they must come back as they were declared.
const char kSchemaSql[] = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";

// A folder nothing can be written into, not even by root, for as long as it lives.
class LockedFolder {
public:
    // Two locks, one after the other. Taking away the write permission stops an ordinary user;
    // root is not bound by it, so on Linux the folder is also marked immutable. Marking can fail,
    // for want of privilege or on a file system without such flags, and then the first lock stands
    // alone; holds() tells whether it is enough.
    explicit LockedFolder(const QString& path) : m_path(path) {
        // This comes before the immutable flag, since the permissions of an immutable folder
        // cannot be changed.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
#ifdef Q_OS_LINUX
        const int fd = open(path.toUtf8().constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // The flags are read, one bit is added and all are written back, so the folder's other
            // flags stay as they were. m_immutable becomes true only if the write succeeded.
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            close(fd);
#endif
    }
    // Undoes the locks in reverse order, because the permissions can be changed again only once
    // the immutable flag is off. This has to happen before the folder's QTemporaryDir goes, or the
    // folder could not be removed.
    ~LockedFolder() {
#ifdef Q_OS_LINUX
        if (m_immutable) {
            const int fd = open(m_path.toUtf8().constData(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                // Takes off just the bit that the constructor added.
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                close(fd);
        }
#endif
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Whether writing into it fails here.
    bool holds() const {
        // Tries a real write instead of relying on what the constructor managed to set. The probe
        // is removed again if it could be made, so the folder stays empty.
        QFile probe(QDir(m_path).filePath("probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            return false;
        }
        return true;
    }

private:
    QString m_path;
    bool m_immutable = false;
};

// A commit hook that holds the commit on its thread until the window's side has seen it run
// there, then turns it into a rollback.
struct RefusedCommit {
    // Atomic, since the window's thread sets it while the hook reads it on the thread that
    // commits.
    std::atomic<bool> seen{false};
    // Static because SQLite takes a plain function and hands back the pointer registered with it.
    // Any return value but 0 makes SQLite turn the commit into a rollback. The wait ends after
    // 10,000 sleeps of at least 1 ms, so the test goes on, and fails, rather than hanging if
    // nobody sets `seen`.
    static int hook(void* self) {
        auto* h = static_cast<RefusedCommit*>(self);
        for (int i = 0; i < 10000 && !h->seen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }
};

} // namespace

// The class has no members, so no test relies on what another left behind: those that need a store
// or a folder make their own. Qt Test calls a slot once for each row of the _data slot of the same
// name.
class TestCsv : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void stream_data();
    void stream();
    void cut_data();
    void cut();
    void write_data();
    void write();
    void guardedCells_data();
    void guardedCells();
    void roundTrip();
    void largeRoundTrip();
    void menuEntries();
    void badLines_data();
    void badLines();
    void oneLongLineStillTicks();
    void previewNamesBadLines_data();
    void previewNamesBadLines();
    void exportedFilesImportedAgain();
    void storedRowsSkipped_data();
    void storedRowsSkipped();
    void storedMeanwhileSkippedToo();
    void failedExportLeavesNoFile();
    void importAfterPreview();
    void cancelStoresNothing();
    void cancelAfterTheRowsStoresNothing_data();
    void cancelAfterTheRowsStoresNothing();
    void failedCommitLeavesTheWindowUsable();
    void cancelWhileAStepRunsOnAWorkerStoresNothing_data();
    void cancelWhileAStepRunsOnAWorkerStoresNothing();
    void cancelledExportKeepsTheOldFile_data();
    void cancelledExportKeepsTheOldFile();
    void exportCancelledFromItsDialog();
    void changedAfterPreview_data();
    void changedAfterPreview();
};

// Expected records are written as describe() gives them. The number in front is the line on which
// a record starts, so these cases also check how lines are counted. The same cases serve stream().
void TestCsv::parse_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("records");
    // clang-format off
    QTest::newRow("plain") << QByteArray("a,b,c\nd,e,f\n") << "1:a|b|c / 2:d|e|f";
    QTest::newRow("no last line break") << QByteArray("a,b\nc,d") << "1:a|b / 2:c|d";
    QTest::newRow("CRLF") << QByteArray("a,b\r\nc,d\r\n") << "1:a|b / 2:c|d";
    QTest::newRow("CRLF, no last break") << QByteArray("a,b\r\nc,d") << "1:a|b / 2:c|d";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "캐릭명,아이템\n") << "1:캐릭명|아이템";
    QTest::newRow("quoted comma") << QByteArray("\"a,b\",c\n") << "1:a,b|c";
    QTest::newRow("doubled quotes") << QByteArray("\"say \"\"hi\"\"\",x\n") << "1:say \"hi\"|x";
    QTest::newRow("only a quote") << QByteArray("\"\"\"\"\n") << "1:\"";
    QTest::newRow("line break in field") << QByteArray("\"a\nb\",c\nd,e\n") << "1:a\nb|c / 3:d|e";
    QTest::newRow("CRLF in field") << QByteArray("\"a\r\nb\",c\r\nd,e\r\n") << "1:a\r\nb|c / 3:d|e";
    // Two commas and nothing else are a record of three empty fields, not a blank line.
    QTest::newRow("empty fields") << QByteArray(",,\na,,b\n") << "1:|| / 2:a||b";
    QTest::newRow("empty quoted field") << QByteArray("\"\",x\n") << "1:|x";
    QTest::newRow("blank lines skipped") << QByteArray("a\n\n\r\nb\n") << "1:a / 4:b";
    QTest::newRow("blanks kept") << QByteArray(" a , b \n") << "1: a | b ";
    QTest::newRow("hangul") << QByteArray("붉은 물약,1200\n") << "1:붉은 물약|1200";
    QTest::newRow("empty input") << QByteArray("") << "";
    QTest::newRow("only a mark") << QByteArray("\xEF\xBB\xBF") << "";
    // The error names the line where the open quote stands, not the end of the input, where it is
    // found to be missing.
    QTest::newRow("quote left open") << QByteArray("a,b\n\"c,d\ne\n") << "malformed at 2";
    QTest::newRow("text after a quote") << QByteArray("a\n\"b\"x,c\n") << "malformed at 2";
    QTest::newRow("quote inside a field") << QByteArray("a\nb\"c\n") << "malformed at 2";
    QTest::newRow("latin-1") << QByteArray("caf\xE9,1\n") << "not UTF-8";
    QTest::newRow("EUC-KR") << QByteArray("\xC6\xF7\xBC\xC7,1\n") << "not UTF-8";
    // 가 takes 3 bytes, and 21,845 of them make 65,535, so the boundary at 64 KiB falls after the
    // first byte of a character. Text split there must not be taken for bad UTF-8.
    QTest::newRow("hangul past 64 KiB") << QByteArray("가").repeated(30000) + ",1\n" << "1:" + QString("가").repeated(30000) + "|1";
    QTest::newRow("latin-1 past 64 KiB") << QByteArray("a").repeated(70000) + "\xE9,1\n" << "not UTF-8";
    // EA B0 are the first two bytes of a three-byte character. Nothing follows to complete it,
    // which can be known only once the input has ended.
    QTest::newRow("cut sequence at the end") << QByteArray("a").repeated(70000) + "\xEA\xB0" << "not UTF-8";
    // clang-format on
}

void TestCsv::parse() {
    QFETCH(QByteArray, input);
    QFETCH(QString, records);
    QCOMPARE(describe(store::csv::parse(input)), records);
}

// The same input fed in pieces of every size reads as it does whole: pieces cut marks,
// characters and quoted line breaks.
void TestCsv::stream_data() {
    parse_data();
}

// Collects the records that the stream hands to its callback and puts them into the Parsed of
// finish(), so that describe() can compare them with the same expectations as parse().
void TestCsv::stream() {
    QFETCH(QByteArray, input);
    QFETCH(QString, records);
    // Small pieces split byte-order marks, CRLF pairs and multi-byte characters at different
    // places. 65,536 hands the short inputs over whole and splits only the three that are longer.
    for (qsizetype piece : {1, 2, 3, 5, 65536}) {
        std::vector<store::csv::Record> seen;
        store::csv::Stream s([&](int line, const std::vector<QByteArrayView>& fields, bool) {
            store::csv::Record r{line, {}, false};
            // The fields arrive as views, which own no bytes, so each is copied into a QString
            // inside the callback.
            for (QByteArrayView f : fields)
                r.fields << QString::fromUtf8(f);
            seen.push_back(std::move(r));
        });
        // The last piece may be shorter: 7 bytes in pieces of 3 are fed as 3, 3 and 1. With empty
        // input feed() is never called, and finish() alone has to cope.
        for (qsizetype at = 0; at < input.size(); at += piece)
            s.feed(QByteArrayView(input).sliced(at, std::min(piece, input.size() - at)));
        // finish() comes before `seen` is used, since a last record without a line break is known
        // to be complete only here. It also gives the errors that show at the end, such as an open
        // quote.
        store::csv::Parsed p = s.finish();
        if (p.ok())
            p.records = std::move(seen);
        QCOMPARE(describe(p), records);
    }
}

// A field past the limit reaches the reader cut to a few kilobytes, however long it is and
// however it is quoted, and the records after it are read as before, lines counted.
void TestCsv::cut_data() {
    // The limit is given in bytes. x5000 is well past the limit of 100 and also longer than 4 KiB,
    // and several cases put a quote or blanks right around byte 4,096, where a field read in
    // slices of that size would be split.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("longest");
    QTest::addColumn<QString>("records");
    const QByteArray x5000 = QByteArray(5000, 'x');
    // clang-format off
    QTest::newRow("within") << QByteArray("abc,defgh\n") << 5 << "1:abc|defgh";
    // defgh in the case above has 5 bytes and is kept whole; defghi has 6 and is cut.
    QTest::newRow("one byte past") << QByteArray("abc,defghi\nb\n") << 5 << "1:abc|<long> cut / 2:b";
    QTest::newRow("unquoted") << "a," + x5000 + "\nb\n" << 100 << "1:a|<long> cut / 2:b";
    QTest::newRow("10 MB") << "a," + QByteArray(10'000'000, 'x') + ",c\r\nb\r\n" << 100 << "1:a|<long>|c cut / 2:b";
    QTest::newRow("quoted line breaks") << "\"" + QByteArray("x\n").repeated(5000) + "\",z\nnext\n" << 100 << "1:<long>|z cut / 5002:next";
    QTest::newRow("doubled quotes") << "\"" + QByteArray("\"\"").repeated(5000) + "\"\nb\n" << 100 << "1:<long> cut / 2:b";
    QTest::newRow("blanks at the end") << "a" + x5000 + QByteArray(40, '\r') + "\r\nb\n" << 100 << "1:<long> cut / 2:b";
    // The opening quote and 4,094 letters are 4,095 bytes, so the closing quote is byte 4,096, and
    // the comma that proves it to be the closing one comes after it.
    QTest::newRow("closing quote at a slice's end") << "\"" + QByteArray(4094, 'x') + "\",z\nb\n" << 100 << "1:<long>|z cut / 2:b";
    // The closing quote is byte 4,092, and the 30 carriage returns run from 4,093 to 4,122, across
    // the 4 KiB mark.
    QTest::newRow("blanks after it across slices") << "\"" + QByteArray(4090, 'x') + "\"" + QByteArray(30, '\r') + ",z\nb\n" << 100 << "1:<long>|z cut / 2:b";
    // The first of the doubled quotes is byte 4,096 and the second 4,097. Taken apart, the first
    // would look like the end of the field and the y like text after it.
    QTest::newRow("doubled quote across slices") << "\"" + QByteArray(4094, 'x') + "\"\"y\",z\nb\n" << 100 << "1:<long>|z cut / 2:b";
    // A field that was cut must not affect the next one, whose doubled quote is still read as a
    // single quote.
    QTest::newRow("cut, then a short field") << "a" + x5000 + ",\"q\"\"\"\nb,c\n" << 100 << "1:<long>|q\" cut / 2:b|c";
    // Being over the limit does not excuse bad quoting: text after the closing quote is malformed
    // in a cut field too.
    QTest::newRow("text after its quote") << "\"" + x5000 + "\"y\n" << 100 << "malformed at 1";
    QTest::newRow("quote left open") << "b\n\"" + x5000 << 100 << "malformed at 2";
    QTest::newRow("no limit") << "a," + x5000 + "\n" << int(store::csv::Stream::kNoLimit) << "1:a|" + QString(x5000);
    // clang-format on
}

// Checks parse() with the limit, then the stream in pieces with the same limit. Both have to cut
// the same fields, set the same cut marks and count the same lines.
void TestCsv::cut() {
    QFETCH(QByteArray, input);
    QFETCH(int, longest);
    QFETCH(QString, records);
    QCOMPARE(describeCut(store::csv::parse(input, longest), longest), records);
    for (qsizetype piece : {1, 7, 65536}) {
        // Only the 10 MB input is over 100,000 bytes. It is not fed byte by byte, as that would
        // take ten million calls.
        if (piece == 1 && input.size() > 100'000)
            continue;
        std::vector<store::csv::Record> seen;
        store::csv::Stream s(
            [&](int line, const std::vector<QByteArrayView>& fields, bool cut) {
                store::csv::Record r{line, {}, cut};
                for (QByteArrayView f : fields)
                    r.fields << QString::fromUtf8(f);
                seen.push_back(std::move(r));
            },
            longest);
        for (qsizetype at = 0; at < input.size(); at += piece)
            s.feed(QByteArrayView(input).sliced(at, std::min(piece, input.size() - at)));
        store::csv::Parsed p = s.finish();
        if (p.ok())
            p.records = std::move(seen);
        QCOMPARE(describeCut(p, longest), records);
    }
}

// Records end in CRLF. The fields put in quotes are those with a comma, a quote or a line break;
// blanks at the ends and Hangul alone need none.
void TestCsv::write_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("bytes");
    // clang-format off
    QTest::newRow("plain") << QStringList{"a", "b"} << QByteArray("a,b\r\n");
    QTest::newRow("empty") << QStringList{"", "", ""} << QByteArray(",,\r\n");
    QTest::newRow("comma") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n");
    QTest::newRow("quote") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("line break") << QStringList{"a\nb", "c\r\nd"} << QByteArray("\"a\nb\",\"c\r\nd\"\r\n");
    QTest::newRow("blanks as they are") << QStringList{" a "} << QByteArray(" a \r\n");
    QTest::newRow("hangul") << QStringList{"붉은 물약"} << QByteArray("붉은 물약\r\n");
    // clang-format on
}

void TestCsv::write() {
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, bytes);
    QByteArray out;
    store::csv::appendRecord(out, fields);
    QCOMPARE(out, bytes);
    // Whatever the writer puts out, the parser must read back as the same fields, so the rules for
    // quoting on the two sides cannot drift apart.
    QCOMPARE(store::csv::parse(out).records.at(0).fields, fields);
}

// A text a spreadsheet would run as a formula is written with an apostrophe in front, which
// the import takes off again; a number, a negative one too, is written as it is.
void TestCsv::guardedCells_data() {
    // These are the cells as they stand in the file. The leading characters guarded here are =, +,
    // -, @, tab and carriage return, also when apostrophes already stand in front of them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cell");
    // clang-format off
    QTest::newRow("formula") << "=1+1" << QByteArray("'=1+1");
    QTest::newRow("plus") << "+7" << QByteArray("'+7");
    QTest::newRow("minus") << "-5" << QByteArray("'-5");
    QTest::newRow("at") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << "\t탭" << QByteArray("'\t탭");
    // The guard goes on first and the quoting around it: the carriage return calls for quotes, and
    // the apostrophe stands inside them.
    QTest::newRow("carriage return") << "\r줄" << QByteArray("\"'\r줄\"");
    // A text that already begins with an apostrophe and a formula sign gets one more. Without it
    // the import would take off the text's own apostrophe and give =x back.
    QTest::newRow("an apostrophe and a formula") << "'=x" << QByteArray("''=x");
    QTest::newRow("two apostrophes and a plus") << "''+x" << QByteArray("'''+x");
    QTest::newRow("an apostrophe alone") << "'" << QByteArray("'");
    // No formula sign follows the apostrophe, so none is added, and on import this one must be
    // kept as part of the text.
    QTest::newRow("an apostrophe and text") << "'검" << QByteArray("'검");
    QTest::newRow("inside") << "a=b-c" << QByteArray("a=b-c");
    QTest::newRow("after a blank") << " =1" << QByteArray(" =1");
    QTest::newRow("hangul") << "붉은 물약" << QByteArray("붉은 물약");
    // clang-format on
}

// Exports a text as a note, an item and a category, checks the raw cells in three kinds of file,
// then imports two of them into an empty store and compares the tables.
void TestCsv::guardedCells() {
    QFETCH(QString, text);
    QFETCH(QByteArray, cell);
    TempStore from;
    from.addCharacter("계정", "가나", "", "", text);
    // The quantity is a real -5. It has to go out bare, while the text "-5" in the fields beside
    // it goes out as '-5.
    from.addItem("가나", text, -5, text);
    const QDir dir = QFileInfo(from.path()).absoluteDir();
    const QString chars = dir.filePath("chars.csv"), items = dir.filePath("items.csv"),
                  totals = dir.filePath("totals.csv");
    QVERIFY(store::exportCsv(from.inventory(), store::CsvKind::Characters, chars).ok());
    QVERIFY(store::exportCsv(from.inventory(), store::CsvKind::Holdings, items).ok());
    QVERIFY(store::exportCsv(from.inventory(), store::CsvKind::Totals, totals).ok());
    // Takes off the header up to the first CRLF, and the CRLF that ends the file, leaving the
    // single data row. A file that cannot be opened gives an empty result, which fails the
    // comparisons below.
    const auto body = [](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray all = f.readAll();
        const qsizetype from = all.indexOf("\r\n") + 2;
        return all.mid(from, all.size() - from - 2);
    };
    QCOMPARE(body(chars), "계정,가나,,," + cell);
    QCOMPARE(body(items), "가나," + cell + ",-5," + cell);
    // The numbers are the sum -5, 0 holdings without a quantity, 1 character and 1 holding.
    QCOMPARE(body(totals), cell + ",-5,0,1,1," + cell);

    TempStore to;
    // The characters file has to come along, since 가나 is not in the new store and its holding
    // would be refused as one of an unknown character.
    auto plan = store::planImport(to.inventory(), {chars, items});
    QVERIFY(plan.ok());
    QVERIFY(plan.value.problems.empty());
    QVERIFY(to.inventory().importRows(plan.value.rows).ok());
    QCOMPARE(tableRows(to, kCharactersSql), tableRows(from, kCharactersSql));
    QCOMPARE(tableRows(to, kHoldingsSql), tableRows(from, kHoldingsSql));
    // Shows that the quantity went back in as a number: the text '-5' would look the same in the
    // rows compared above.
    QCOMPARE(to.scalar("SELECT typeof(수량) FROM 아이템T"), QString("integer"));
}

// The values are those that a careless reader or writer would spoil: commas, quotes, line breaks,
// blanks at the ends of a name, a missing quantity and the two ends of the 32-bit range.
void TestCsv::roundTrip() {
    TempStore from;
    from.addCharacter("계정, 하나", "가나", "마을 \"광장\"", "넷마블", "");
    from.addCharacter("", "o'neil", "던전\n2층", "다음", "부캐");
    from.addCharacter("계정", " 공백 ", "", "", "메모,쉼표");
    from.addItem("가나", "붉은 물약", 1200, "소모");
    from.addItem("가나", "붉은 물약", -5, "소모");
    from.addItem("o'neil", "검, \"전설\"", std::nullopt, "무기");
    from.addItem(" 공백 ", "줄\r\n바꿈", 2147483647, "");
    from.addItem("가나", "최소", -2147483648LL, "기타");
    const QString chars = QDir(QFileInfo(from.path()).absolutePath()).filePath("캐릭터.csv");
    const QString items = QDir(QFileInfo(from.path()).absolutePath()).filePath("보유 아이템.csv");
    QVERIFY(store::exportCsv(from.inventory(), store::CsvKind::Characters, chars).ok());
    QVERIFY(store::exportCsv(from.inventory(), store::CsvKind::Holdings, items).ok());
    QFile f(items);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("\xEF\xBB\xBF캐릭명,아이템,수량,분류\r\n"));

    TempStore to;
    // The holdings are named before the characters that own them, so the check must not depend on
    // the order of the files.
    auto plan = store::planImport(to.inventory(), {items, chars});
    QVERIFY(plan.ok());
    // The problems are gathered as texts so that a failure prints their lines and details, not
    // just a count.
    QStringList problems;
    for (const store::ImportProblem& p : plan.value.problems)
        problems << QString::number(p.line) + " " + p.detail;
    QCOMPARE(problems, QStringList{});
    QVERIFY(to.inventory().importRows(plan.value.rows).ok());
    QCOMPARE(tableRows(to, kCharactersSql), tableRows(from, kCharactersSql));
    QCOMPARE(tableRows(to, kHoldingsSql), tableRows(from, kHoldingsSql));
    // An unknown quantity is written as an empty field and must come back as NULL, not as 0.
    QCOMPARE(tableRows(to, kHoldingsSql).at(2), QString("o'neil|검, \"전설\"|<null>|무기"));
}

// More than the export writes in one piece, with names and quantities repeated as in a real
// store: every row comes back, in order, each with its own values.
void TestCsv::largeRoundTrip() {
    TempStore from;
    from.addCharacter("계정", "가나");
    from.addCharacter("계정", "다라");
    // k % 997 makes names repeat, k % 50 - 7 gives quantities from -7 to 42, and each 101st row
    // has no quantity. For k = 101 that is 다라, "붉은 물약 101", NULL, 소모2.
    from.exec("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 40000)"
              " INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT"
              " CASE k % 2 WHEN 0 THEN '가나' ELSE '다라' END, '붉은 물약 ' || (k % 997),"
              " CASE WHEN k % 101 = 0 THEN NULL ELSE k % 50 - 7 END, '소모' || (k % 3) FROM n");
    const QString items = QDir(QFileInfo(from.path()).absolutePath()).filePath("items.csv");
    const store::ExportOutcome out =
        store::exportCsv(from.inventory(), store::CsvKind::Holdings, items);
    QVERIFY(out.ok());
    QCOMPARE(out.rows, 40000);
    // The file must be larger than 1 MiB (the shift binds tighter than the comparison), or the
    // test would not reach the case it is for.
    QVERIFY(QFileInfo(items).size() > 1 << 20);

    TempStore to;
    // Just the holdings file is imported, so their owners have to be in the store already.
    to.addCharacter("계정", "가나");
    to.addCharacter("계정", "다라");
    // Taken before the import, to show afterwards that the indexes came back under the same names
    // and with the same SQL.
    const QStringList schema = tableRows(to, kSchemaSql);
    auto plan = store::planImport(to.inventory(), {items});
    QVERIFY(plan.ok());
    QVERIFY(plan.value.problems.empty());
    QVERIFY(to.inventory().importRows(plan.value.rows).ok());
    QCOMPARE(tableRows(to, kHoldingsSql), tableRows(from, kHoldingsSql));
    QCOMPARE(tableRows(to, kSchemaSql), schema);
    // The rebuilt indexes hold every row, and the counts add up to them.
    QCOMPARE(tableRows(to, "PRAGMA integrity_check"), QStringList{"ok"});
    QCOMPARE(tableRows(to, "SELECT sum(보유) FROM 아이템수T"), QStringList{"40000"});
}

// Checks the place of the two CSV entries by their neighbours: the two reset entries at the top,
// and a separator directly before the export.
void TestCsv::menuEntries() {
    MainFixture f;
    f.start();
    QStringList texts;
    for (const QAction* a : f.get<QMenu>("mFile")->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    const qsizetype at = texts.indexOf("내보내기…");
    // indexOf() gives -1 for a missing entry, so this has to hold before `at` is used to take the
    // entries around it.
    QVERIFY2(at > 2, qPrintable(texts.join(", ")));
    QCOMPARE(texts.mid(0, 2), (QStringList{"계정초기화", "아이템초기화"}));
    QCOMPARE(texts.mid(at - 1, 3), (QStringList{"-", "내보내기…", "가져오기…"}));
    // Before the closing entry, when there is one.
    const qsizetype quit = texts.indexOf("끝내기");
    // A menu without the closing entry passes. With one, it must come after the import entry,
    // which is at + 1.
    QVERIFY(quit < 0 || quit > at + 1);
}

// A problem is written as its line, its kind and a detail. For ColumnCount the detail is
// expected/found, for FieldTooLong and NulByte the number of the field counted from 1, and
// elsewhere the text at fault, which may be empty and then leaves a blank at the end.
void TestCsv::badLines_data() {
    QTest::addColumn<QByteArray>("holdings");
    QTest::addColumn<QByteArray>("characters"); // empty: no characters file
    QTest::addColumn<QStringList>("problems");  // "line kind detail"
    const QByteArray head = "\xEF\xBB\xBF캐릭명,아이템,수량,분류\r\n";
    const QByteArray chars = "계정명,캐릭명,위치,서버,기타\n";
    // clang-format off
    QTest::newRow("good") << head + "가나,포션,5,소모\r\n" << QByteArray() << QStringList{};
    QTest::newRow("empty quantity is unknown") << head + "가나,포션,,소모\r\n" << QByteArray() << QStringList{};
    QTest::newRow("too few columns") << head + "가나,포션,5\r\n" << QByteArray() << QStringList{"2 ColumnCount 4/3"};
    QTest::newRow("too many columns") << head + "가나,포션,5,소모,x\r\n" << QByteArray() << QStringList{"2 ColumnCount 4/5"};
    QTest::newRow("fraction") << head + "가나,포션,2.5,소모\r\n" << QByteArray() << QStringList{"2 BadQuantity 2.5"};
    QTest::newRow("text") << head + "가나,포션,많음,소모\r\n" << QByteArray() << QStringList{"2 BadQuantity 많음"};
    QTest::newRow("grouped") << head + "가나,포션,\"1,200\",소모\r\n" << QByteArray() << QStringList{"2 BadQuantity 1,200"};
    QTest::newRow("above range") << head + "가나,포션,2147483648,소모\r\n" << QByteArray() << QStringList{"2 BadQuantity 2147483648"};
    QTest::newRow("below range") << head + "가나,포션,-2147483649,소모\r\n" << QByteArray() << QStringList{"2 BadQuantity -2147483649"};
    QTest::newRow("empty item") << head + "가나,,5,소모\r\n" << QByteArray() << QStringList{"2 EmptyItem "};
    QTest::newRow("unknown character") << head + "없는캐릭,포션,5,소모\r\n" << QByteArray() << QStringList{"2 UnknownCharacter 없는캐릭"};
    QTest::newRow("character comes along") << head + "새캐릭,포션,5,소모\r\n" << chars + "계정,새캐릭,,,\n" << QStringList{};
    QTest::newRow("empty character") << head + ",포션,5,소모\r\n" << QByteArray() << QStringList{"2 EmptyCharacter "};
    QTest::newRow("lines counted past breaks") << head + "가나,\"두\n줄\",5,소모\r\n가나,포션,x,소모\r\n" << QByteArray() << QStringList{"4 BadQuantity x"};
    // The last line also has an empty character and an empty item, but with the wrong number of
    // columns only the count is reported.
    QTest::newRow("every bad line") << head + "가나,포션,x,소모\r\n가나,포션,5,소모\r\n,,1\r\n" << QByteArray() << QStringList{"2 BadQuantity x", "4 ColumnCount 4/3"};
    QTest::newRow("columns, then a bad line") << head + ",,1\r\n가나,포션,x,소모\r\n가나,포션,5\r\n" << QByteArray() << QStringList{"2 ColumnCount 4/3", "3 BadQuantity x", "4 ColumnCount 4/3"};
    // With the right number of columns one line can give several problems, in the order of its
    // columns.
    QTest::newRow("two faults on a line") << head + "누구,,x,소모\r\n" << QByteArray() << QStringList{"2 UnknownCharacter 누구", "2 EmptyItem ", "2 BadQuantity x"};
    QTest::newRow("bad character line") << QByteArray() << chars + "계정,,,,\n계정,둘\n" << QStringList{"2 EmptyCharacter ", "3 ColumnCount 5/2"};
    QTest::newRow("not UTF-8") << QByteArray("캐릭명,아이템,수량,분류\n\xC6\xF7,x,1,y\n") << QByteArray() << QStringList{"0 NotUtf8 "};
    QTest::newRow("unknown header") << QByteArray("이름,수량\n가나,5\n") << QByteArray() << QStringList{"1 UnknownHeader 이름,수량"};
    QTest::newRow("totals are not imported") << QByteArray("아이템,합계,수량 모름,보유 캐릭,보유 수,분류\n") << QByteArray() << QStringList{"1 UnknownHeader 아이템,합계,수량 모름,보유 캐릭,보유 수,분류"};
    QTest::newRow("quote left open") << head + "가나,\"포션,5,소모\r\n" << QByteArray() << QStringList{"2 Malformed "};
    // The NUL is put in as a QByteArray of length 1, because a string literal would end at it. The
    // 2 is the field it stands in.
    QTest::newRow("NUL in a field") << head + "가나,포" + QByteArray(1, '\0') + "션,5,소모\r\n" << QByteArray() << QStringList{"2 NulByte 2"};
    QTest::newRow("NUL alone") << head + "가나,포션,5," + QByteArray(1, '\0') + "\r\n" << QByteArray() << QStringList{"2 NulByte 4"};
    QTest::newRow("NUL in a character") << QByteArray() << chars + "계정,새" + QByteArray(1, '\0') + "캐릭,,,\n" << QStringList{"2 NulByte 2"};
    // 4,000 syllables are 12,000 bytes, so the limit counts characters. The next case has one more
    // and is refused.
    QTest::newRow("4,000 characters") << head + "가나," + QByteArray("가").repeated(4000) + ",5,소모\r\n" << QByteArray() << QStringList{};
    QTest::newRow("4,001 characters") << head + "가나," + QByteArray("가").repeated(4001) + ",5,소모\r\n" << QByteArray() << QStringList{"2 FieldTooLong 2"};
    QTest::newRow("4,001 letters") << head + "가나,포션,5," + QByteArray(4001, 'x') + "\r\n" << QByteArray() << QStringList{"2 FieldTooLong 4"};
    QTest::newRow("a 10 MB field, then more") << head + "가나,포션,5," + QByteArray(10'000'000, 'x') + "\r\n가나,포션,x,소모\r\n" << QByteArray() << QStringList{"2 FieldTooLong 4", "3 BadQuantity x"};
    QTest::newRow("a long field over lines") << head + "가나,\"" + QByteArray("줄\n").repeated(3000) + "\",5,소모\r\n가나,포션,x,소모\r\n" << QByteArray() << QStringList{"2 FieldTooLong 2", "3003 BadQuantity x"};
    QTest::newRow("a long character line") << QByteArray() << chars + "계정,새캐릭,,," + QByteArray(5000, 'x') + "\n" << QStringList{"2 FieldTooLong 5"};
    // The apostrophe put before a formula sign is accepted in front of a quantity as well, and -5
    // is then read as a number.
    QTest::newRow("guarded quantity") << head + "가나,포션,'-5,소모\r\n" << QByteArray() << QStringList{};
    // clang-format on
}

// Writes the files of a case, runs the check against a store that knows one character, 가나, and
// compares the problems in order. A case without one of the two files leaves its bytes empty.
void TestCsv::badLines() {
    QFETCH(QByteArray, holdings);
    QFETCH(QByteArray, characters);
    QFETCH(QStringList, problems);
    TempStore s;
    s.addCharacter("계정", "가나");
    QStringList paths;
    if (!holdings.isEmpty()) {
        paths << QDir(QFileInfo(s.path()).absolutePath()).filePath("items.csv");
        writeFile(paths.back(), holdings);
    }
    if (!characters.isEmpty()) {
        paths << QDir(QFileInfo(s.path()).absolutePath()).filePath("chars.csv");
        writeFile(paths.back(), characters);
    }
    const auto plan = store::planImport(s.inventory(), paths);
    QVERIFY(plan.ok());
    // Indexed by the kind's number, so the names must stand in the order of the enum. A kind added
    // there needs its name here at the same place.
    static const char* const kKinds[] = {
        "Unreadable",  "NotUtf8",      "Malformed", "UnknownHeader",  "SameKindTwice",
        "ColumnCount", "BadQuantity",  "EmptyItem", "EmptyCharacter", "UnknownCharacter",
        "Changed",     "FieldTooLong", "NulByte"};
    QStringList found;
    for (const store::ImportProblem& p : plan.value.problems) {
        using K = store::ImportProblem::Kind;
        QString detail = p.detail;
        // ColumnCount is told by two numbers instead of a text, and FieldTooLong and NulByte by
        // the number of the field, so their detail is put together here.
        if (p.kind == K::ColumnCount)
            detail = QStringLiteral("%1/%2").arg(p.expected).arg(p.got);
        if (p.kind == K::FieldTooLong || p.kind == K::NulByte)
            detail = QString::number(p.got);
        found << QStringLiteral("%1 %2 %3").arg(p.line).arg(kKinds[int(p.kind)], detail);
    }
    QCOMPARE(found, problems);
    // The plan is ready exactly when the case expects no problem: a single bad line holds back the
    // whole import.
    QCOMPARE(plan.value.ready(), problems.isEmpty());
    // Nothing is stored by the check.
    QCOMPARE(s.count("SELECT * FROM 아이템T"), 0);
}

// The check turns the window's event loop as it reads, however the bytes fall into lines: a
// file of one 2 MB line is ticked through like one of many lines.
void TestCsv::oneLongLineStillTicks() {
    // The 2,000,000 letters are a single field without any line break. If the check ticked once a
    // record or a line, the count would stay near 2.
    TempStore s;
    s.addCharacter("계정", "가나");
    const QString path = QDir(QFileInfo(s.path()).absolutePath()).filePath("items.csv");
    writeFile(path,
              "캐릭명,아이템,수량,분류\r\n가나,포션,5," + QByteArray(2'000'000, 'x') + "\r\n");
    int ticks = 0;
    const auto plan = store::checkImport(s.inventory(), {path}, 10, [&ticks] { ++ticks; });
    QVERIFY(plan.ok());
    QCOMPARE(plan.value.problems.size(), size_t(1));
    // 16 ticks over 2 MB are one in 125,000 bytes at the slowest. The single problem is the field
    // that is too long.
    QVERIFY2(ticks >= 16, qPrintable(QString::number(ticks)));
}

void TestCsv::previewNamesBadLines_data() {
    QTest::addColumn<int>("good");       // lines of "가나,포션,5,소모" after the header
    QTest::addColumn<QByteArray>("bad"); // the lines after them
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QStringList>("problems");
    const QByteArray cut = "가나,포션,5," + QByteArray(10'000'000, 'x') + "\n";
    const QString notNow = "모두 고친 뒤에 가져올 수 있습니다. 지금은 아무것도 저장하지 않습니다.";
    // clang-format off
    QTest::newRow("a quantity that is no number") << 1 << QByteArray("가나,포션,다섯,소모\n") << "캐릭터 0명, 보유 아이템 1건\n문제 1건: " + notNow << QStringList{"items.csv 3번째 줄: 수량 \"다섯\"이(가) 정수가 아니거나 -2,147,483,648부터 2,147,483,647까지를 벗어납니다"};
    // The header and 1,234 good lines take up 1,235 lines, so the bad ones are 1,236 and 1,237.
    // Both numbers, the count and the limit of 4,000 are shown with separators.
    QTest::newRow("numbers as the texts write them") << 1234 << "가나,검" + QByteArray(1, '\0') + "전설,1,무기\n" + cut << "캐릭터 0명, 보유 아이템 1,234건\n문제 2건: " + notNow << QStringList{"items.csv 1,236번째 줄: 2번째 칸에 글자가 아닌 0 바이트(NUL)가 있습니다", "items.csv 1,237번째 줄: 4번째 칸이 4,000자보다 깁니다"};
    // clang-format on
}

// The preview names each line it refuses, its number written as the texts write numbers, and
// with any line refused it offers nothing to run: nothing is stored.
void TestCsv::previewNamesBadLines() {
    // Reads the preview's labels and list from within the dialog and then cancels it. The checks
    // come after importCsv() has returned, where a failed one ends the test.
    QFETCH(int, good);
    QFETCH(QByteArray, bad);
    QFETCH(QString, counts);
    QFETCH(QStringList, problems);
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.start();
    const QString items = QDir(QFileInfo(f.store.path()).absolutePath()).filePath("items.csv");
    QByteArray bytes = "캐릭명,아이템,수량,분류\n";
    for (int i = 0; i < good; ++i)
        bytes += "가나,포션,5,소모\n";
    writeFile(items, bytes + bad);
    QString shownCounts;
    QStringList shown;
    // Starts as the opposite of what is expected, so the test fails if the preview never came up.
    bool runEnabled = true;
    onPreview([&](QWidget* d) {
        shownCounts = ui::find<QLabel>(d, "LblImportCounts")->text();
        auto* list = ui::find<QListWidget>(d, "LstImportProblems");
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        runEnabled = ui::find<QPushButton>(d, "CmdImportRun")->isEnabled();
        // The preview has to be closed from here, or importCsv() would not return.
        ui::find<QPushButton>(d, "CmdImportCancel")->click();
    });
    QVERIFY(!f.window->importCsv({items}));
    QVERIFY(!runEnabled);
    QCOMPARE(shownCounts, counts);
    QCOMPARE(shown, problems);
    QCOMPARE(f.store.count("SELECT * FROM 아이템T"), 0);
}

// The files of an export imported again into the same store double nothing: the preview
// counts the rows it holds already, under the names of their columns, and skips them unless
// told to add them anyway.
void TestCsv::exportedFilesImportedAgain() {
    // Exports both kinds from the window, imports the two files into the same store, looks at the
    // preview with either choice, and then has the rows added all the same.
    MainFixture f;
    f.store.addCharacter("계정", "가나", "마을", "넷마블");
    f.store.addCharacter("계정", "다라");
    f.store.exec("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1234)"
                 " INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT"
                 " CASE k % 2 WHEN 0 THEN '다라' ELSE '가나' END, '물약' || k, k * 12345,"
                 " '소모' FROM n");
    f.start();
    const QDir dir = QFileInfo(f.store.path()).absoluteDir();
    const QString chars = dir.filePath("캐릭터.csv"), items = dir.filePath("보유 아이템.csv");
    // Two answers, one for the message that ends each export.
    f.boxes.then(toolkit::MessageBox::Ok).then(toolkit::MessageBox::Ok);
    QVERIFY(f.window->exportCsv(store::CsvKind::Characters, chars));
    QVERIFY(f.window->exportCsv(store::CsvKind::Holdings, items));
    QCOMPARE(f.boxes.texts(),
             (QStringList{"2줄을 내보냈습니다.\n" + QDir::toNativeSeparators(chars),
                          "1,234줄을 내보냈습니다.\n" + QDir::toNativeSeparators(items)}));
    const QStringList before = tableRows(f.store, kHoldingsSql);

    QString counts, stored;
    QStringList holdingsHeader, charactersHeader, firstRow;
    // Both start as the opposite of what is expected, so a preview that never showed cannot pass.
    bool runWhenSkipping = true, runWhenAdding = false;
    onPreview([&](QWidget* d) {
        counts = ui::find<QLabel>(d, "LblImportCounts")->text();
        stored = ui::find<QLabel>(d, "LblImportStored")->text();
        const auto header = [](QTableWidget* t) {
            QStringList names;
            for (int c = 0; c < t->columnCount(); ++c)
                names << t->horizontalHeaderItem(c)->text();
            return names;
        };
        auto* holdings = ui::find<QTableWidget>(d, "TblImportHoldings");
        holdingsHeader = header(holdings);
        charactersHeader = header(ui::find<QTableWidget>(d, "TblImportCharacters"));
        for (int c = 0; c < holdings->columnCount(); ++c)
            firstRow << holdings->item(0, c)->text();
        auto* run = ui::find<QPushButton>(d, "CmdImportRun");
        // Skipping is chosen from the start. As the store holds every row already, there is
        // nothing to run until the choice changes to adding.
        QVERIFY(ui::find<QRadioButton>(d, "OptImportSkip")->isChecked());
        runWhenSkipping = run->isEnabled();
        ui::find<QRadioButton>(d, "OptImportAdd")->click();
        runWhenAdding = run->isEnabled();
        run->click();
    });
    f.boxes.then(toolkit::MessageBox::Ok);
    QVERIFY(f.window->importCsv({items, chars}));
    QCOMPARE(counts,
             QString("캐릭터 2명, 보유 아이템 1,234건\n모든 줄이 데이터 파일에 이미 있습니다."));
    QCOMPARE(stored, QString("그중 데이터 파일에 이미 있는 줄: 캐릭터 2명, 보유 아이템 1,234건"));
    QCOMPARE(holdingsHeader, (QStringList{"캐릭명", "아이템", "수량", "분류"}));
    QCOMPARE(charactersHeader, (QStringList{"계정명", "캐릭명", "위치", "서버", "기타"}));
    // For k = 1 the owner is 가나, since k is odd, and the quantity is 12,345. The preview groups
    // its digits, although a grouped number in a file would be refused.
    QCOMPARE(firstRow, (QStringList{"가나", "물약1", "12,345", "소모"}));
    QVERIFY(!runWhenSkipping);
    QVERIFY(runWhenAdding);
    // Added anyway, as asked: everything twice.
    QCOMPARE(f.boxes.shown().back().text,
             QString("캐릭터 2명, 보유 아이템 1,234건을 가져왔습니다."));
    QCOMPARE(f.store.count("SELECT * FROM 캐릭정보T"), 4);
    // The added rows follow the first ones in the same order, so the table by ID is the old
    // listing twice.
    QCOMPARE(tableRows(f.store, kHoldingsSql), before + before);
}

// Each stored row answers for one row of a file, by its owner, item, quantity and category.
void TestCsv::storedRowsSkipped_data() {
    // `note` has two uses: it is the text expected after the import, and when it is empty it says
    // that the import button must be disabled.
    QTest::addColumn<QByteArray>("stored"); // SQL values of holdings, or empty
    QTest::addColumn<QByteArray>("file");   // the holdings after the header
    QTest::addColumn<QStringList>("after"); // the holdings then, by ID
    QTest::addColumn<QString>("note");      // empty: nothing to store, the import cannot run
    const QString one = "캐릭터 0명, 보유 아이템 1건을 가져왔습니다.";
    const QString skippedOne =
        "\n데이터 파일에 이미 있던 캐릭터 0명, 보유 아이템 1건은 건너뛰었습니다.";
    // clang-format off
    QTest::newRow("held") << QByteArray("('가나','포션',5,'소모')") << QByteArray("가나,포션,5,소모\n") << QStringList{"가나|포션|5|소모"} << "";
    QTest::newRow("held, and one more") << QByteArray("('가나','포션',5,'소모')") << QByteArray("가나,포션,5,소모\n가나,검,1,무기\n") << QStringList{"가나|포션|5|소모", "가나|검|1|무기"} << one + skippedOne;
    // Rows are matched one for one: the file has two, the store has one, so one is skipped and the
    // other stored.
    QTest::newRow("twice in the file, held once") << QByteArray("('가나','포션',5,'소모')") << QByteArray("가나,포션,5,소모\n가나,포션,5,소모\n") << QStringList{"가나|포션|5|소모", "가나|포션|5|소모"} << one + skippedOne;
    QTest::newRow("twice in the file, held twice") << QByteArray("('가나','포션',5,'소모'),('가나','포션',5,'소모')") << QByteArray("가나,포션,5,소모\n가나,포션,5,소모\n") << QStringList{"가나|포션|5|소모", "가나|포션|5|소모"} << "";
    QTest::newRow("twice in the file, not held") << QByteArray() << QByteArray("가나,포션,5,소모\n가나,포션,5,소모\n") << QStringList{"가나|포션|5|소모", "가나|포션|5|소모"} << "캐릭터 0명, 보유 아이템 2건을 가져왔습니다.";
    QTest::newRow("another quantity") << QByteArray("('가나','포션',5,'소모')") << QByteArray("가나,포션,6,소모\n") << QStringList{"가나|포션|5|소모", "가나|포션|6|소모"} << one;
    QTest::newRow("another category") << QByteArray("('가나','포션',5,'소모')") << QByteArray("가나,포션,5,기타\n") << QStringList{"가나|포션|5|소모", "가나|포션|5|기타"} << one;
    QTest::newRow("another owner") << QByteArray("('가나','포션',5,'소모')") << QByteArray("다라,포션,5,소모\n") << QStringList{"가나|포션|5|소모", "다라|포션|5|소모"} << one;
    QTest::newRow("another item") << QByteArray("('가나','포션',5,'소모')") << QByteArray("가나,포션2,5,소모\n") << QStringList{"가나|포션|5|소모", "가나|포션2|5|소모"} << one;
    // An empty quantity matches the stored NULL and is skipped. 0 is a known quantity, matches
    // nothing and is stored.
    QTest::newRow("no quantity is no quantity") << QByteArray("('가나','포션',NULL,'소모')") << QByteArray("가나,포션,,소모\n가나,포션,0,소모\n") << QStringList{"가나|포션|<null>|소모", "가나|포션|0|소모"} << one + skippedOne;
    // Quantities are compared as numbers after reading, so " +5 " is the stored 5.
    QTest::newRow("the same number written otherwise") << QByteArray("('가나','포션',5,'소모')") << QByteArray("가나,포션, +5 ,소모\n가나,검,1,무기\n") << QStringList{"가나|포션|5|소모", "가나|검|1|무기"} << one + skippedOne;
    // A file cannot tell NULL from empty text, so an empty category matches a stored NULL. The
    // stored row keeps its NULL.
    QTest::newRow("a Null category is the empty one") << QByteArray("('가나','포션',5,NULL)") << QByteArray("가나,포션,5,\n가나,검,1,무기\n") << QStringList{"가나|포션|5|<null>", "가나|검|1|무기"} << one + skippedOne;
    // The apostrophe is taken off before the comparison; otherwise '=1+1 would be stored as
    // another item beside =1+1.
    QTest::newRow("a guarded name") << QByteArray("('가나','=1+1',-5,'소모')") << QByteArray("가나,'=1+1,-5,소모\n가나,검,1,무기\n") << QStringList{"가나|=1+1|-5|소모", "가나|검|1|무기"} << one + skippedOne;
    // clang-format on
}

// Puts the stored rows in before the window starts, imports the file and accepts the preview's
// choice of skipping as it stands.
void TestCsv::storedRowsSkipped() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, after);
    QFETCH(QString, note);
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.addCharacter("계정", "다라");
    if (!stored.isEmpty())
        f.store.exec(
            ("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES " + stored).constData());
    f.start();
    const QString items = QDir(QFileInfo(f.store.path()).absolutePath()).filePath("items.csv");
    writeFile(items, "캐릭명,아이템,수량,분류\n" + file);
    bool runEnabled = false;
    onPreview([&](QWidget* d) {
        auto* run = ui::find<QPushButton>(d, "CmdImportRun");
        // click() does nothing on a disabled button, so the preview is closed with its cancel
        // button when there is nothing to run. Otherwise importCsv() would wait without end.
        runEnabled = run->isEnabled();
        (runEnabled ? run : ui::find<QPushButton>(d, "CmdImportCancel"))->click();
    });
    if (!note.isEmpty())
        f.boxes.then(toolkit::MessageBox::Ok);
    QCOMPARE(f.window->importCsv({items}), !note.isEmpty());
    QCOMPARE(runEnabled, !note.isEmpty());
    if (!note.isEmpty())
        QCOMPARE(f.boxes.shown().back().text, note);
    QCOMPARE(tableRows(f.store, kHoldingsSql), after);
}

// What the store holds is looked at again as the rows go in: a row another program stored
// after the preview is skipped too, and the note says so.
void TestCsv::storedMeanwhileSkippedToo() {
    // The file has three holdings. 포션 is stored from the start, 검 is stored by another connection
    // while the preview is open, and 활 is new. So the preview counts 1 as held, while the note at
    // the end counts 2 skipped and 1 stored.
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.addItem("가나", "포션", 5, "소모");
    f.start();
    const QDir dir = QFileInfo(f.store.path()).absoluteDir();
    const QString items = dir.filePath("items.csv"), chars = dir.filePath("chars.csv");
    writeFile(items,
              "캐릭명,아이템,수량,분류\n가나,포션,5,소모\n가나,검,1,무기\n새캐릭,활,2,무기\n");
    writeFile(chars, "계정명,캐릭명,위치,서버,기타\n계정,가나,,,\n계정,새캐릭,,,\n");
    QString stored;
    onPreview([&](QWidget* d) {
        // Read before the other connection writes, so this is the count of the first look.
        stored = ui::find<QLabel>(d, "LblImportStored")->text();
        store::Database other;
        QVERIFY(other.open(f.store.path(), store::Database::OpenMode::ExistingOnly).ok());
        QVERIFY(other
                    .exec("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류)"
                          " VALUES ('가나', '검', 1, '무기')")
                    .ok());
        // Closed before the import starts, so that only the window's connection has the file open
        // then.
        other.close();
        ui::find<QPushButton>(d, "CmdImportRun")->click();
    });
    f.boxes.then(toolkit::MessageBox::Ok);
    QVERIFY(f.window->importCsv({items, chars}));
    QCOMPARE(stored, QString("그중 데이터 파일에 이미 있는 줄: 캐릭터 1명, 보유 아이템 1건"));
    QCOMPARE(f.boxes.shown().back().text,
             QString("캐릭터 1명, 보유 아이템 1건을 가져왔습니다.\n데이터 파일에 이미 있던 캐릭터 "
                     "1명, 보유 아이템 2건은 건너뛰었습니다."));
    QCOMPARE(tableRows(f.store, kHoldingsSql),
             (QStringList{"가나|포션|5|소모", "가나|검|1|무기", "새캐릭|활|2|무기"}));
    QCOMPARE(tableRows(f.store, kCharactersSql), (QStringList{"계정|가나|||", "계정|새캐릭|||"}));
}

// Exports into a folder that refuses writing, then into the same folder once it is open again. The
// first must leave nothing behind, not even a hidden or temporary file; the second must write the
// whole file.
void TestCsv::failedExportLeavesNoFile() {
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.addItem("가나", "포션", 5, "소모");
    f.start();
    QTemporaryDir out;
    const QString path = QDir(out.path()).filePath("보유 아이템.csv");
    {
        // The block ends the lock. The export after it needs the folder writable, and `out`,
        // declared outside, has to be able to delete it.
        LockedFolder locked(out.path());
        // Where the lock has no effect the export would succeed and the test would say nothing, so
        // it is skipped.
        if (!locked.holds())
            QSKIP("this system lets anything be written into a read-only folder");
        f.boxes.then(toolkit::MessageBox::Ok);
        QVERIFY(!f.window->exportCsv(store::CsvKind::Holdings, path));
        QVERIFY(!QFile::exists(path));
        // Hidden entries are listed too, because a half-written temporary file may well have a
        // name that starts with a dot.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{});
    }
    QCOMPARE(f.boxes.shown().size(), size_t(1));
    const QString text = f.boxes.shown().front().text;
    QVERIFY2(text.startsWith("파일에 쓰지 못했습니다: " + QDir::toNativeSeparators(path)),
             qPrintable(text));
    QVERIFY2(text.contains("파일은 만들어지지 않았습니다"), qPrintable(text));
    // And where it can write, it says so too.
    f.boxes.then(toolkit::MessageBox::Ok);
    QVERIFY(f.window->exportCsv(store::CsvKind::Totals, path));
    QCOMPARE(f.boxes.shown().back().text, "1줄을 내보냈습니다.\n" + QDir::toNativeSeparators(path));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The totals for one 포션 held once: sum 5, 0 without a quantity, 1 character, 1 holding.
    QCOMPARE(
        written.readAll(),
        QByteArray(
            "\xEF\xBB\xBF아이템,합계,수량 모름,보유 캐릭,보유 수,분류\r\n포션,5,0,1,1,소모\r\n"));
}

// The plain way through: two files, a preview without problems, the import, and an undo. 새캐릭 is
// not in the store, so its holding is acceptable only because the characters file brings it along.
void TestCsv::importAfterPreview() {
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.start();
    const QString items = QDir(QFileInfo(f.store.path()).absolutePath()).filePath("items.csv");
    const QString chars = QDir(QFileInfo(f.store.path()).absolutePath()).filePath("chars.csv");
    writeFile(items,
              "\xEF\xBB\xBF캐릭명,아이템,수량,분류\r\n가나,포션,5,소모\r\n새캐릭,검,1,무기\r\n");
    writeFile(chars, "계정명,캐릭명,위치,서버,기타\r\n새계정,새캐릭,마을,다음,\r\n");
    // Watching starts before the import, so a signal sent in the middle of it would be counted as
    // well.
    QSignalSpy changes(f.window.get(), &FrmMain::storeChanged);
    QString counts;
    bool runEnabled = false;
    onPreview([&](QWidget* d) {
        counts = ui::find<QLabel>(d, "LblImportCounts")->text();
        auto* run = ui::find<QPushButton>(d, "CmdImportRun");
        runEnabled = run->isEnabled();
        run->click();
    });
    f.boxes.then(toolkit::MessageBox::Ok);
    QVERIFY(f.window->importCsv({items, chars}));
    QCOMPARE(counts, QString("캐릭터 1명, 보유 아이템 2건"));
    QVERIFY(runEnabled);
    QCOMPARE(f.boxes.shown().back().text, QString("캐릭터 1명, 보유 아이템 2건을 가져왔습니다."));
    QCOMPARE(tableRows(f.store, kHoldingsSql),
             (QStringList{"가나|포션|5|소모", "새캐릭|검|1|무기"}));
    // Three rows in two tables are announced as one change.
    QCOMPARE(changes.count(), 1);
    // The window shows what came in.
    QVERIFY(ui::entries(f.combo("CmbCName")).contains("새캐릭"));
    QCOMPARE(ui::entries(f.combo("CmbAllitem")), (QStringList{"검", "포션"}));
    // One undo step takes all of it back, characters and holdings.
    f.window->undo();
    QCOMPARE(f.store.count("SELECT * FROM 아이템T"), 0);
    QCOMPARE(tableRows(f.store, kCharactersSql), QStringList{"계정|가나|||"});
    // The undo is a change of its own and sends the second signal.
    QCOMPARE(changes.count(), 2);
}

// Calls runImport() with rows made here, which leaves out the files and the preview, and cancels
// through the progress dialog.
void TestCsv::cancelStoresNothing() {
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.start();
    store::ImportRows rows;
    for (int i = 0; i < 20000; ++i)
        rows.holdings.push_back({0, "가나", QStringLiteral("아이템%1").arg(i), i, "기타", {}});
    const QStringList schema = tableRows(f.store, kSchemaSql);
    QSignalSpy changes(f.window.get(), &FrmMain::storeChanged);
    // The user presses 취소 while the rows go in.
    QTimer::singleShot(0, [&] {
        // The timer was set before runImport() and fires when that first turns the event loop. The
        // dialog must exist by then, and it is found by its object name as a child of the window.
        auto* progress = f.window->findChild<QProgressDialog*>("DlgImportProgress");
        QVERIFY(progress);
        progress->cancel();
    });
    f.boxes.then(toolkit::MessageBox::Ok);
    QVERIFY(!f.window->runImport(rows));
    QCOMPARE(f.boxes.shown().back().text,
             QString("가져오기를 취소했습니다. 아무것도 저장하지 않았습니다."));
    QCOMPARE(f.store.count("SELECT * FROM 아이템T"), 0);
    // An import of this size rebuilds the indexes, so a cancelled one must leave them declared as
    // before.
    QCOMPARE(tableRows(f.store, kSchemaSql), schema);
    QCOMPARE(changes.count(), 0);
}

// A 취소 heard from inside SQLite once every row is in (the indexes built again, the
// counts, the undo step, the commit) stores nothing either.
void TestCsv::cancelAfterTheRowsStoresNothing_data() {
    // A share of the calls instead of a number, since how many calls SQLite makes is not fixed;
    // the test counts them first.
    QTest::addColumn<double>("at"); // where among SQLite's progress calls after the last row
    // clang-format off
    QTest::newRow("first call") << 0.0;
    QTest::newRow("halfway") << 0.5;
    QTest::newRow("last call") << 1.0;
    // clang-format on
}

// Runs the same import twice. The first, a trial, counts the progress calls that come after the
// last row; the second says stop at the chosen one of them. Then the rows, the counts, the undo
// steps and the indexes are compared with the state before it.
void TestCsv::cancelAfterTheRowsStoresNothing() {
    QFETCH(double, at);
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.start();
    store::ImportRows rows;
    for (int i = 0; i < 20000; ++i)
        rows.holdings.push_back(
            {0, "가나", QStringLiteral("아이템%1").arg(i % 700), i, "기타", {}});
    const qint64 total = qint64(rows.holdings.size());
    bool allIn = false;
    // Notes when the last row has gone in. It answers true throughout, so the stop can come only
    // from SQLite's progress calls.
    const auto rowsGoIn = [&](qint64 done, qint64) {
        allIn = done == total;
        return true;
    };
    // A trial counts SQLite's progress calls after the last row; its rows are deleted again.
    int after = 0;
    {
        // The handler lasts as long as this object, so the block keeps it from counting anything
        // outside the trial. Adding the bool counts a call only once all rows are in.
        store::Database::Progress counting(f.store.db(), std::function<bool()>([&] {
                                               after += allIn;
                                               return true;
                                           }));
        QVERIFY(f.store.inventory().importRows(rows, rowsGoIn).ok());
    }
    // Without any such call the second run would have nowhere to stop.
    QVERIFY(after > 0);
    f.store.exec("DELETE FROM 아이템T");
    const QStringList schema = tableRows(f.store, kSchemaSql);
    // Counted after the trial, whose own undo step may be in the table already.
    const int steps = f.store.count("SELECT * FROM vesk_history");
    // With 41 calls, 0.0 gives int(0.5) = 0 and is raised to 1, 0.5 gives int(21.0) = 21, and 1.0
    // gives 41. Calls count from 1.
    const int stopAt = std::max(1, int(at * after + 0.5));
    // The trial left this true. Unless it is reset, calls would be counted from the very start of
    // the second import.
    allIn = false;
    int heard = 0;
    store::Status s;
    {
        // `heard` grows only while allIn is true, because && does not go on to the right side
        // otherwise. False from the handler tells SQLite to stop.
        store::Database::Progress stopping(
            f.store.db(), std::function<bool()>([&] { return !(allIn && ++heard >= stopAt); }));
        s = f.store.inventory().importRows(rows, rowsGoIn);
    }
    QCOMPARE(s.cause(), store::Status::Cause::Cancelled);
    QCOMPARE(f.store.count("SELECT * FROM 아이템T"), 0);
    QCOMPARE(tableRows(f.store, kSchemaSql), schema);
    QCOMPARE(f.store.count("SELECT * FROM vesk_history"), steps);
    // A row of the counts table may stay behind with a count of 0, so only rows with another count
    // are looked for.
    QCOMPARE(tableRows(f.store, "SELECT count(*) FROM 아이템수T WHERE 보유 <> 0"),
             QStringList{"0"});
    QCOMPARE(tableRows(f.store, "PRAGMA integrity_check"), QStringList{"ok"});
}

// An import whose commit fails on a worker thread, while the window repaints and is
// scrolled to rows it never read, stores nothing: those rows show empty rather than being
// read meanwhile, and the window reads them and takes the next change once it is over.
void TestCsv::failedCommitLeavesTheWindowUsable() {
    // The commit hook holds the worker's commit while a timer on the window's thread scrolls and
    // repaints the grid, and then lets it fail. `refused.seen` is the meeting point: the hook
    // waits for it, and the timer sets it once the painting is done.
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.addCharacter("계정", "다라");
    // A shared-items listing of several pages.
    f.store.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)"
                 " INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류)"
                 " SELECT c, printf('아이템%03d', i), 1, '기타' FROM n,"
                 " (SELECT '가나' AS c UNION ALL SELECT '다라')");
    f.start();
    const QStringList before = tableRows(f.store, kHoldingsSql);
    toolkit::Grid* shared = f.grid("FGDisItem");
    // 300 items for two characters give 600 rows, and the last ones lie beyond what the window has
    // read so far.
    QCOMPARE(shared->rows(), 600);
    RefusedCommit refused;
    int onWorker = 0;
    bool shownEmpty = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Nothing is tried until the database is busy on another thread, since before that the
        // grid could simply read the rows.
        if (!f.store.db().busyElsewhere())
            return;
        ++onWorker;
        // Going to the last row and painting it asks for rows not read yet, just when they must
        // not be read.
        shared->scrollToBottom();
        shared->viewport()->repaint();
        shownEmpty = shared->textMatrix(shared->rows() - 1, 0).isEmpty();
        // Set last, as this lets the hook go on and the commit end.
        refused.seen = true;
    });
    watch.start();
    sqlite3_commit_hook(f.store.db().handle(), &RefusedCommit::hook, &refused);
    store::ImportRows rows;
    rows.holdings.push_back({0, "가나", "방패", 3, "방어구", {}});
    f.boxes.then(toolkit::MessageBox::Ok);
    const bool imported = f.window->runImport(rows);
    // Removed before the insert further down, whose commit would otherwise be turned into a
    // rollback too.
    sqlite3_commit_hook(f.store.db().handle(), nullptr, nullptr);
    watch.stop();
    QVERIFY(!imported);
    // Proves that the timer did run while the worker held the database; without that the test
    // would have shown nothing.
    QVERIFY(onWorker > 0);
    QVERIFY(shownEmpty);
    QVERIFY2(f.boxes.shown().back().text.startsWith(
                 "가져오지 못했습니다. 아무것도 저장하지 않았습니다."),
             qPrintable(f.boxes.shown().back().text));
    QCOMPARE(tableRows(f.store, kHoldingsSql), before);
    // The row that was empty during the commit has been read by now: index 599 is the last of 600
    // and holds the last item.
    QCOMPARE(shared->textMatrix(599, 0), QString("아이템299"));
    // An ordinary insert through the window's fields shows that the failed commit left no
    // transaction open that would block the next change.
    ui::pick(f.combo("CmbCName"), "가나");
    ui::type(f.combo("CmbFGitemBun"), "방어구");
    ui::type(f.combo("CmbItem"), "투구");
    ui::type(f.edit("txtinsertCount"), "1");
    ui::click(f.get<QWidget>("CmdInsert"));
    QCOMPARE(f.store.count("SELECT * FROM 아이템T WHERE 아이템 = '투구'"), 1);
}

// A 취소 heard while one of the import's long steps runs on a worker thread stops it
// there, and nothing is stored: the undo step is not left behind, nor the rows it records.
void TestCsv::cancelWhileAStepRunsOnAWorkerStoresNothing_data() {
    // The prefix picks the statement to be stopped. Without undo steps no History is opened, so
    // the indexes are tried with and without one.
    QTest::addColumn<QByteArray>("statement"); // how the step's statement begins
    QTest::addColumn<bool>("recorded");        // whether the store keeps undo steps
    // clang-format off
    QTest::newRow("indexes built again, no undo steps") << QByteArray("CREATE INDEX") << false;
    QTest::newRow("indexes built again") << QByteArray("CREATE INDEX") << true;
    QTest::newRow("undo step") << QByteArray("INSERT INTO vesk_history") << true;
    // clang-format on
}

// Two sides wait for each other: the trace callback holds the chosen statement as it starts and
// sets `reached`; the progress handler then sees that, says stop and sets `said`, which lets the
// statement run into the stop.
void TestCsv::cancelWhileAStepRunsOnAWorkerStoresNothing() {
    QFETCH(QByteArray, statement);
    QFETCH(bool, recorded);
    TempStore store;
    store.addCharacter("계정", "가나");
    // Optional, as a History exists only in the cases that record undo steps, and it must live as
    // long as the import runs.
    std::optional<store::History> history;
    if (recorded) {
        history.emplace(store.db());
        QVERIFY(history->open() == store::History::Availability::On);
    }
    store::ImportRows rows;
    for (int i = 0; i < 2000; ++i)
        rows.holdings.push_back({0, "가나", QStringLiteral("아이템%1").arg(i), i, "기타", {}});
    // The step's tables come with the first step: a stopped one leaves none.
    const QStringList schema = tableRows(store, kSchemaSql);
    // The statement, once it starts, waits on its thread until the stop has been said.
    struct Meeting {
        // Shared by the two callbacks. The flags are atomic because they are set on one thread and
        // read on another.
        QByteArray statement;
        std::atomic<bool> reached{false}, said{false};
    } meeting{statement};
    // Captures nothing, so it can be passed to SQLite as a plain function; the Meeting comes back
    // through the second argument. For SQLITE_TRACE_STMT the last argument is the statement's
    // text.
    const auto onStatement = [](unsigned, void* m, void*, void* sql) -> int {
        auto* meeting = static_cast<Meeting*>(m);
        if (!QByteArrayView(static_cast<const char*>(sql)).startsWith(meeting->statement))
            return 0;
        meeting->reached = true;
        // Gives up after 10,000 sleeps of at least 1 ms, so a stop that never comes ends in a
        // failed test and not in a hang.
        for (int i = 0; i < 10000 && !meeting->said; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    };
    sqlite3_trace_v2(store.db().handle(), SQLITE_TRACE_STMT, onStatement, &meeting);
    int heardOnWorker = 0;
    store::Status s;
    {
        store::Database::Progress stopping(store.db(), std::function<bool()>([&] {
                                               // Until the chosen statement has started the import
                                               // may go on, so the steps before it run through.
                                               if (!meeting.reached)
                                                   return true;
                                               // Adds 1 when the handler is called while the
                                               // database is busy on another thread, which is the
                                               // situation that this test is about.
                                               heardOnWorker += store.db().busyElsewhere();
                                               meeting.said = true;
                                               return false;
                                           }),
                                           [] {});
        s = store.inventory().importRows(rows);
    }
    // Tracing is switched off before the checks below run their own statements on this connection.
    sqlite3_trace_v2(store.db().handle(), 0, nullptr, nullptr);
    QCOMPARE(s.cause(), store::Status::Cause::Cancelled);
    // A stop heard at some other moment would also give Cancelled, so this shows that it came
    // while a worker was running.
    QVERIFY(heardOnWorker > 0);
    QCOMPARE(store.count("SELECT * FROM 아이템T"), 0);
    QCOMPARE(tableRows(store, kSchemaSql), schema);
    QCOMPARE(tableRows(store, "PRAGMA integrity_check"), QStringList{"ok"});
}

// An export stopped while the rows are read writes nothing: an earlier file keeps its bytes,
// and nothing else is left in its folder.
void TestCsv::cancelledExportKeepsTheOldFile_data() {
    // -1 stands for a number that is not known before the test has counted the calls of a full
    // export.
    QTest::addColumn<int>("stopAt"); // the call that says no; -1: the last one before placing
    // clang-format off
    QTest::newRow("first call") << 1;
    QTest::newRow("last row") << -1;
    // clang-format on
}

// A full export counts the calls first. Then a short file takes the place of its result, a second
// export is stopped at the chosen call, and the folder must hold that short file alone, unchanged.
void TestCsv::cancelledExportKeepsTheOldFile() {
    QFETCH(int, stopAt);
    TempStore from;
    from.addCharacter("계정", "가나");
    from.exec("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000)"
              " INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT '가나', '물약' || k, k,"
              " '소모' FROM n");
    QTemporaryDir out;
    const QString path = QDir(out.path()).filePath("보유 아이템.csv");
    int reading = 0; // the calls while the rows are read, in a full export
    QVERIFY(store::exportCsv(from.inventory(), store::CsvKind::Holdings, path, [&](bool placing) {
                // Calls with `placing` true are left out, so `reading` is the number of the last
                // call before the file is put in its place.
                reading += !placing;
                return true;
            }).ok());
    QVERIFY(reading > 1);
    const QByteArray old = "\xEF\xBB\xBF캐릭명,아이템,수량,분류\r\n";
    writeFile(path, old);
    const int stop = stopAt < 0 ? reading : stopAt;
    int calls = 0;
    // Answers true for the calls before `stop` and false at that one: with stop = 1 the very first
    // is refused.
    const store::ExportOutcome o = store::exportCsv(from.inventory(), store::CsvKind::Holdings,
                                                    path, [&](bool) { return ++calls < stop; });
    QCOMPARE(o.status.cause(), store::Status::Cause::Cancelled);
    // Once told to stop, the export must not ask again.
    QCOMPARE(calls, stop);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"보유 아이템.csv"});
}

// A long export turns the event loop as it reads, so its dialog's 취소 is heard: the window
// says so, and the file there before keeps its bytes.
void TestCsv::exportCancelledFromItsDialog() {
    // The same promise as in the test before, but through the window: the stop comes from the
    // progress dialog, and a message tells how it ended.
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.exec("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 100000)"
                 " INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT '가나', '물약' || k, k,"
                 " '소모' FROM n");
    f.start();
    const QString path = QDir(QFileInfo(f.store.path()).absolutePath()).filePath("보유.csv");
    writeFile(path, "before");
    // Fires once exportCsv() turns the event loop while it reads. An export that never did so
    // would run to its end and overwrite the file.
    QTimer::singleShot(0, [&] {
        auto* progress = f.window->findChild<QProgressDialog*>("DlgExportProgress");
        QVERIFY(progress);
        progress->cancel();
    });
    f.boxes.then(toolkit::MessageBox::Ok);
    QVERIFY(!f.window->exportCsv(store::CsvKind::Holdings, path));
    QCOMPARE(f.boxes.shown().back().text,
             QString("내보내기를 취소했습니다. 파일은 만들지 않았습니다. 이미 있던 파일은 "
                     "그대로입니다."));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("before"));
}

// The files are read again as the rows go in: a file changed since its preview stores
// nothing, whichever way it changed.
void TestCsv::changedAfterPreview_data() {
    // The preview sees two good rows, 포션 and 검. The cases replace the file while the preview is
    // open, and no bytes at all stands for deleting it.
    QTest::addColumn<QByteArray>("now"); // empty: the file is gone
    const QByteArray head = "캐릭명,아이템,수량,분류\n";
    // clang-format off
    QTest::newRow("a quantity, same size") << head + "가나,포션,6,소모\n가나,검,1,무기\n";
    QTest::newRow("a row more") << head + "가나,포션,5,소모\n가나,검,1,무기\n가나,활,2,무기\n";
    QTest::newRow("a row fewer") << head + "가나,포션,5,소모\n";
    QTest::newRow("a bad line") << head + "가나,포션,5,소모\n없는캐릭,검,1,무기\n";
    QTest::newRow("not UTF-8") << head + "가나,포션,5,소모\n가나,\xB0\xCB,1,무기\n";
    QTest::newRow("gone") << QByteArray();
    // clang-format on
}

// Changes the file from inside the preview and then presses its import button, so the change falls
// between the check and the second reading.
void TestCsv::changedAfterPreview() {
    QFETCH(QByteArray, now);
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.start();
    const QString items = QDir(QFileInfo(f.store.path()).absolutePath()).filePath("items.csv");
    writeFile(items, "캐릭명,아이템,수량,분류\n가나,포션,5,소모\n가나,검,1,무기\n");
    QSignalSpy changes(f.window.get(), &FrmMain::storeChanged);
    onPreview([&](QWidget* d) {
        if (now.isEmpty())
            QVERIFY(QFile::remove(items));
        else
            writeFile(items, now);
        ui::find<QPushButton>(d, "CmdImportRun")->click();
    });
    f.boxes.then(toolkit::MessageBox::Ok);
    QVERIFY(!f.window->importCsv({items}));
    // One message for all the cases: a file that is gone or has turned bad is reported as changed,
    // not with the problem found in it.
    QCOMPARE(f.boxes.shown().back().text,
             QString("확인한 뒤에 가져올 파일이 바뀌었습니다. 아무것도 저장하지 않았습니다.\n"
                     "다시 가져오기를 하면 바뀐 파일을 다시 확인합니다."));
    QCOMPARE(f.store.count("SELECT * FROM 아이템T"), 0);
    // No signal either, since nothing was stored that the window would have to show.
    QCOMPARE(changes.count(), 0);
}

QTEST_MAIN(TestCsv)
#include "test_csv.moc"
