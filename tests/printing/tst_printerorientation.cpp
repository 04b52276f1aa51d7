// The default printer's stored orientation and paper size, on a CUPS scheduler of the test's own.
#include "printing/CollectionForm.h"
#include "printing/ReportPrinter.h"
#include "printing/ReportRender.h"
#include "printing/clsOstrel.h"
#include "printing/clsSetDafaultPrinter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cups/cups.h>

#include <algorithm>
#include <grp.h>
#include <unistd.h>

namespace {
// Reads the option back from a fresh destination list fetched from the scheduler named by
// CUPS_SERVER, so it sees what was saved rather than any in-process state. It returns a null
// QString when the destination or the option is missing, and copies the value before cupsFreeDests
// releases the list.
QString OptionOf(const char *destName, const char *option)
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const cups_dest_t *dest = cupsGetDest(destName, nullptr, count, dests);
    const char *value = dest ? cupsGetOption(option, dest->num_options, dest->options) : nullptr;
    const QString text = value ? QString::fromUtf8(value) : QString();
    cupsFreeDests(count, dests);
    return text;
}

// A keyword or enum attribute of a job, as the scheduler reports it.
QByteArray JobAttribute(int jobId, const char *name)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ipp_attribute_t *attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    // "(none)" marks a missing attribute, so it still shows in a failure message. Enum values such
    // as orientation-requested 4 become decimal text so they compare with QByteArray("4").
    QByteArray value("(none)");
    if (attribute && ippGetValueTag(attribute) == IPP_TAG_ENUM)
        value = QByteArray::number(ippGetInteger(attribute, 0));
    else if (attribute)
        value = ippGetString(attribute, 0, nullptr);
    ippDelete(response);
    return value;
}

// The ids of a queue's jobs, oldest first.
QList<int> JobIds(const char *queue)
{
    cups_job_t *jobs = nullptr;
    // CUPS_WHICHJOBS_ALL includes completed and canceled jobs, so jobs that finished before the
    // call still count.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    QList<int> ids;
    for (int i = 0; i < count; ++i)
        ids << jobs[i].id;
    cupsFreeJobs(count, jobs);
    // Sorted ascending because CUPS job ids grow with each new job, so the smallest id is the
    // oldest job.
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace

// QtTest runs these slots in declaration order, and they share the private scheduler's state.
// noDefaultPrinterChangesNothing needs no queue yet. Queue q from landscapeThenA4OnTheDefaultQueue
// is read by the options-file and page slots. The later slots each switch the default queue.
class TestPrinterOrientation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void optionsOnDestinationList_data();
    void optionsOnDestinationList();
    void noDefaultPrinterChangesNothing();
    void landscapeThenA4OnTheDefaultQueue();
    void optionsFileLeavesTheDefaultChoiceAlone();
    void unwritableOptionsFileIsAFailure();
    void pageGoesToTheDefaultQueue();
    void ppdQueuePrintsLandscapeA4();
    void refusingQueueFailsThePage();

private:
    // True only when lpadmin finishes within QProcess's default wait and exits with 0. A missing
    // program or a crash counts as failure.
    bool runLpadmin(const QStringList &args);
    bool waitForJobsDone(const char *queue);
    // The user's options file: ~/.cups/lpoptions, or ServerRoot/lpoptions (both in the folder).
    QString optionsFile() const
    {
        // Checks whether the file exists so it names whichever file the client library actually
        // wrote. Before anything is written, the ServerRoot path is returned even though it does
        // not exist.
        return QFile::exists(m_dir.filePath(".cups/lpoptions")) ? m_dir.filePath(".cups/lpoptions")
                                                                : m_dir.filePath("lpoptions");
    }
    // Holds the scheduler's configuration, spool, socket, options file and outputs. It is deleted
    // with the test object, after cleanupTestCase has stopped cupsd.
    QTemporaryDir m_dir;
    QProcess m_cupsd;
};

void TestPrinterOrientation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString d = m_dir.path();
    // These directories are named in cups-files.conf below and must exist before cupsd reads it.
    for (const char *sub : {"spool", "cache", "state", "log"})
        QVERIFY(QDir(d).mkpath(QLatin1String(sub)));
    // Lets processes of other users list and enter the folder.
    QFile::setPermissions(d, QFile::permissions(d) | QFile::ExeOther | QFile::ReadOther);
    QFile conf(d + "/cupsd.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The scheduler listens only on a socket inside the folder. "Allow all" on / and /admin lets
    // lpadmin, cupsreject and cupsdisable work without authentication.
    conf.write(QStringLiteral("Listen %1/cups.sock\nLogLevel warn\n<Location />\nOrder allow,deny\nAllow all\n"
                              "</Location>\n<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                              "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                   .arg(d).toUtf8());
    conf.close();
    QFile files(d + "/cups-files.conf");
    QVERIFY(files.open(QIODevice::WriteOnly));
    files.write(QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                               "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                               "PageLog %1/log/page_log\nSystemGroup %2\n")
                    .arg(d, QString::fromLocal8Bit(getgrgid(getgid())->gr_name))
                    .toUtf8());
    files.close();
    // The client library reads these before its first call: our scheduler, and the options file
    // (ServerRoot/lpoptions for root, ~/.cups/lpoptions for other users) inside the folder.
    qputenv("CUPS_SERVER", (d + "/cups.sock").toUtf8());
    qputenv("CUPS_SERVERROOT", d.toUtf8());
    qputenv("HOME", d.toUtf8());
    // With -f, cupsd stays in the foreground as the child of m_cupsd, so terminate() reaches it.
    // -c and -s name the two files just written.
    m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                  {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!m_cupsd.waitForStarted())
        QSKIP("cupsd cannot be started here");
    // Waits up to 20 s for whichever comes first: the socket appearing or cupsd exiting.
    QVERIFY(QTest::qWaitFor(
        [&] { return QFile::exists(d + "/cups.sock") || m_cupsd.state() == QProcess::NotRunning; }, 20000));
    if (m_cupsd.state() == QProcess::NotRunning)
        QSKIP(qPrintable("cupsd stopped at once: " + QString::fromUtf8(m_cupsd.readAllStandardError())));
}

void TestPrinterOrientation::cleanupTestCase()
{
    // Stops the scheduler and waits, so nothing still uses the folder when m_dir is removed.
    m_cupsd.terminate();
    m_cupsd.waitForFinished();
}

bool TestPrinterOrientation::runLpadmin(const QStringList &args)
{
    QProcess lpadmin;
    lpadmin.start(QStringLiteral("/usr/sbin/lpadmin"), args);
    return lpadmin.waitForFinished() && lpadmin.exitCode() == 0;
}

void TestPrinterOrientation::optionsOnDestinationList_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("orientation");
    QTest::addColumn<QString>("expectedOrientation");
    QTest::addColumn<QString>("expectedMedia");
    // Columns are the code, whether it is an orientation, and the expected options. Orientation
    // rows map 2 to IPP landscape "4" and 1 to portrait "3". Paper rows with code 9 set media A4
    // and keep the preset orientation 4. Code 5 leaves the preset Letter.
    QTest::newRow("landscape") << 2 << true << "4" << "Letter";
    QTest::newRow("portrait") << 1 << true << "3" << "Letter";
    QTest::newRow("A4 keeps the orientation") << 9 << false << "4" << "A4";
    QTest::newRow("unknown paper size changes nothing") << 5 << false << "4" << "Letter";
}

// Only the default destination of the list changes, and only the option asked for.
void TestPrinterOrientation::optionsOnDestinationList()
{
    QFETCH(int, code);
    QFETCH(bool, orientation);
    QFETCH(QString, expectedOrientation);
    QFETCH(QString, expectedMedia);
    cups_dest_t *dests = nullptr;
    // A non-default destination sits beside the default one and must end with no options.
    // cupsAddDest returns the new count.
    int count = cupsAddDest("other", nullptr, 0, &dests);
    count = cupsAddDest("main", nullptr, count, &dests);
    // Looked up only after both additions, because cupsAddDest may reallocate the array and move
    // earlier entries.
    cups_dest_t *main = cupsGetDest("main", nullptr, count, dests);
    main->is_default = 1;
    // Presets landscape and Letter, so each row shows both what changed and what stayed.
    main->num_options = cupsAddOption("orientation-requested", "4", main->num_options, &main->options);
    main->num_options = cupsAddOption("media", "Letter", main->num_options, &main->options);

    QVERIFY(ApplyDefaultPrinterOption(count, dests, code, orientation));
    // Looked up again rather than trusting the pointer taken before the call.
    main = cupsGetDest("main", nullptr, count, dests);
    QCOMPARE(QString::fromUtf8(cupsGetOption("orientation-requested", main->num_options, main->options)),
             expectedOrientation);
    QCOMPARE(QString::fromUtf8(cupsGetOption("media", main->num_options, main->options)),
             expectedMedia);
    QCOMPARE(cupsGetDest("other", nullptr, count, dests)->num_options, 0);
    cupsFreeDests(count, dests);
}

void TestPrinterOrientation::noDefaultPrinterChangesNothing()
{
    // No queue exists yet, so there is no default printer. The call must fail and must create
    // neither options file.
    QVERIFY(!clsSetDafaultPrinter().SetDefaultPrinterOrientation(2, true));
    QVERIFY(!QFile::exists(m_dir.filePath("lpoptions")));
    QVERIFY(!QFile::exists(m_dir.filePath(".cups/lpoptions")));
}

void TestPrinterOrientation::landscapeThenA4OnTheDefaultQueue()
{
    // -E enables the queue and makes it accept jobs. The raw model needs no driver, and output is
    // discarded to /dev/null.
    QVERIFY(runLpadmin({"-p", "q", "-E", "-v", "file:///dev/null", "-m", "raw"}));
    QVERIFY(runLpadmin({"-d", "q"}));
    clsSetDafaultPrinter printer;
    QVERIFY(printer.SetDefaultPrinterOrientation(2, true));
    QCOMPARE(OptionOf("q", "orientation-requested"), QString("4"));
    // Code 9 with false sets paper only, so the landscape value from the previous call must
    // survive.
    QVERIFY(printer.SetDefaultPrinterOrientation(9, false));
    QCOMPARE(OptionOf("q", "orientation-requested"), QString("4"));
    QCOMPARE(OptionOf("q", "media"), QString("A4"));
}

// The options file holds the orientation and paper size of the default printer, never the choice
// of the default printer itself (the scheduler's choice must not be pinned for the user).
void TestPrinterOrientation::optionsFileLeavesTheDefaultChoiceAlone()
{
    QFile options(optionsFile());
    QVERIFY(options.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(options.readAll());
    // Rejects the word anywhere in the file, which covers a "Default q" line.
    QVERIFY2(!text.contains(QStringLiteral("Default")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Dest q")) && text.contains(QStringLiteral("orientation-requested=4")) &&
                 text.contains(QStringLiteral("media=A4")),
             qPrintable(text));
}

void TestPrinterOrientation::unwritableOptionsFileIsAFailure()
{
    const QString path = optionsFile();
    // The options file is moved aside and a directory holding a child takes its name, so writing
    // to that path fails.
    QVERIFY(QFile::rename(path, path + ".kept"));
    QVERIFY(QDir().mkpath(path + "/blocked"));
    const bool written = clsSetDafaultPrinter().SetDefaultPrinterOrientation(2, true);
    // Restored before checking the result, because a failing QVERIFY returns at once and would
    // leave later slots without the file.
    QVERIFY(QDir(path).removeRecursively());
    QVERIFY(QFile::rename(path + ".kept", path));
    QVERIFY(!written);
}

// Runs after the queue was added: a page is sent without a dialog and the scheduler receives a job.
void TestPrinterOrientation::pageGoesToTheDefaultQueue()
{
    // Queue q is the default from the earlier slot. Exactly one job with the report's title shows
    // this page reached it and nothing else did.
    QVERIFY(PrintReportToDefaultPrinter(CreateFormDesign(2)).accepted());
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "q", 0, CUPS_WHICHJOBS_ALL);
    // The title is copied before cupsFreeJobs releases the strings it points to.
    QString title = count > 0 ? QString::fromUtf8(jobs[0].title) : QString();
    cupsFreeJobs(count, jobs);
    QCOMPARE(count, 1);
    QCOMPARE(title, QStringLiteral("RptOstrel2"));
}

// Polls for up to 60 s until the queue has at least one job and every job is canceled, aborted or
// completed. An empty queue counts as not done, so calling before the job arrives keeps waiting.
bool TestPrinterOrientation::waitForJobsDone(const char *queue)
{
    return QTest::qWaitFor(
        [&] {
            cups_job_t *jobs = nullptr;
            const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
            bool done = count > 0;
            for (int i = 0; i < count; ++i)
                done = done && jobs[i].state >= IPP_JSTATE_CANCELED;
            cupsFreeJobs(count, jobs);
            return done;
        },
        60000);
}

// A queue with a driver file that declares margins, as an office printer has: the page goes out
// through the output window's printer output as landscape A4, photo and right-hand column on it.
void TestPrinterOrientation::ppdQueuePrintsLandscapeA4()
{
    const QString ppd = QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");
    if (!QFile::exists(ppd))
        QSKIP("the generic PDF printer's driver file (cups-filters) is not installed");
    const QString out = m_dir.filePath("job.pdf");
    QVERIFY(runLpadmin({"-p", "pdfq", "-E", "-v", "file://" + out, "-P", ppd}));
    QVERIFY(runLpadmin({"-d", "pdfq"}));

    ReportDesign page = CreateFormDesign(1);
    // A one-colour 60×80 image saved as JPEG is enough to check that a picture reaches the PDF.
    QImage photo(60, 80, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString photoFile = m_dir.filePath("photo.jpg");
    QVERIFY(photo.save(photoFile));
    QVERIFY(page.setPicture(QStringLiteral("imgPhoto"), photoFile));
    page.setCaption(QStringLiteral("LblA0107"), QStringLiteral("1982年02月02日"));
    page.setCaption(QStringLiteral("LblA37001"), QStringLiteral("010-87654321"));
    ScreenAndPrinterOutput output(nullptr, 20000);
    output.preparePrinter();
    output.print(page);
    // The pause ends once the scheduler works on the job, long before its 20 seconds.
    QElapsedTimer clock;
    clock.start();
    output.waitAfterPrint();
    // Staying under 15000 ms shows the wait ended early rather than running out its full 20 s.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    output.finish();
    // The job must be finished before job.pdf is read, or the file may be incomplete.
    QVERIFY(waitForJobsDone("pdfq"));

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {out});
    QVERIFY(info.waitForFinished());
    const QString pageInfo = QString::fromUtf8(info.readAllStandardOutput());
    // A4 is 595×842 points, so 842 x 595 with the width first means landscape A4.
    QVERIFY2(pageInfo.contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595 pts"))), qPrintable(pageInfo));
    QProcess text;
    // -layout keeps the columns in place, and "-" writes the text to standard output.
    text.start(QStringLiteral("pdftotext"), {"-layout", out, "-"});
    QVERIFY(text.waitForFinished());
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &expected : {QStringLiteral("照"), QStringLiteral("1982年02月02日"), QStringLiteral("010-87654321")})
        QVERIFY2(printed.contains(expected), qPrintable(expected + " missing from\n" + printed));
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {"-list", out});
    QVERIFY(images.waitForFinished());
    // pdfimages -list prints two header lines and then one line per image, so three or more lines
    // means at least one image.
    QVERIFY2(QString::fromUtf8(images.readAllStandardOutput()).count(QLatin1Char('\n')) >= 3, "the photo is missing");
    // Colour is the printer's business: the job gets the same colour mode as one sent by lp
    // without options.
    QProcess lp;
    // A plain lp job of the same file gives a reference with no options. It is the second, newer
    // job on pdfq.
    lp.start(QStringLiteral("lp"), {"-d", "pdfq", out});
    QVERIFY(lp.waitForFinished() && lp.exitCode() == 0);
    QVERIFY(waitForJobsDone("pdfq"));
    const QList<int> ids = JobIds("pdfq");
    QCOMPARE(ids.size(), 2);
    // The first id is the report's job. The scheduler must record the same colour mode as for the
    // reference, with A4 and landscape (4).
    QCOMPARE(JobAttribute(ids.first(), "print-color-mode"), JobAttribute(ids.last(), "print-color-mode"));
    QCOMPARE(JobAttribute(ids.first(), "media"), QByteArray("A4"));
    QCOMPARE(JobAttribute(ids.first(), "orientation-requested"), QByteArray("4"));
}

// A queue that refuses jobs or is stopped: the page is a failure, not a page printed.
void TestPrinterOrientation::refusingQueueFailsThePage()
{
    QVERIFY(runLpadmin({"-p", "closed", "-E", "-v", "file:///dev/null", "-m", "raw"}));
    QVERIFY(runLpadmin({"-d", "closed"}));
    QProcess reject;
    // cupsreject keeps the queue enabled but makes it refuse new jobs.
    reject.start(QStringLiteral("/usr/sbin/cupsreject"), {"closed"});
    QVERIFY(reject.waitForFinished() && reject.exitCode() == 0);
    // Both output paths must report the refusal: the direct print through accepted(), and the
    // output window by throwing PageNotOutput.
    QVERIFY(!PrintReportToDefaultPrinter(CreateFormDesign(2)).accepted());
    ScreenAndPrinterOutput output(nullptr, 20000);
    QVERIFY_THROWS_EXCEPTION(PageNotOutput, output.print(CreateFormDesign(2)));
    output.finish();
    // A stopped queue takes jobs but prints none of them.
    QVERIFY(runLpadmin({"-p", "stopped", "-E", "-v", "file:///dev/null", "-m", "raw"}));
    QVERIFY(runLpadmin({"-d", "stopped"}));
    QProcess disable;
    disable.start(QStringLiteral("/usr/sbin/cupsdisable"), {"stopped"});
    QVERIFY(disable.waitForFinished() && disable.exitCode() == 0);
    // A job taken in by a stopped queue must still not count as accepted. job.error is shown if it
    // does.
    const PrintJob job = PrintReportToDefaultPrinter(CreateFormDesign(2));
    QVERIFY2(!job.accepted(), qPrintable(job.error));
}

QTEST_MAIN(TestPrinterOrientation)
#include "tst_printerorientation.moc"
