// The default printer's stored orientation and paper size, on a CUPS scheduler of the test's own.
#include "printing/CollectionForm.h"
#include "printing/ReportRender.h"
#include "printing/clsSetDafaultPrinter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cups/cups.h>
#include <grp.h>
#include <unistd.h>

namespace {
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
} // namespace

class TestPrinterOrientation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void optionsOnDestinationList_data();
    void optionsOnDestinationList();
    void noDefaultPrinterChangesNothing();
    void landscapeThenA4OnTheDefaultQueue();
    void pageGoesToTheDefaultQueue();

private:
    bool runLpadmin(const QStringList &args);
    QTemporaryDir m_dir;
    QProcess m_cupsd;
};

void TestPrinterOrientation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString d = m_dir.path();
    for (const char *sub : {"spool", "cache", "state", "log"})
        QVERIFY(QDir(d).mkpath(QLatin1String(sub)));
    QFile::setPermissions(d, QFile::permissions(d) | QFile::ExeOther | QFile::ReadOther);
    QFile conf(d + "/cupsd.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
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
    m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                  {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!m_cupsd.waitForStarted())
        QSKIP("cupsd cannot be started here");
    QVERIFY(QTest::qWaitFor(
        [&] { return QFile::exists(d + "/cups.sock") || m_cupsd.state() == QProcess::NotRunning; }, 20000));
    if (m_cupsd.state() == QProcess::NotRunning)
        QSKIP(qPrintable("cupsd stopped at once: " + QString::fromUtf8(m_cupsd.readAllStandardError())));
}

void TestPrinterOrientation::cleanupTestCase()
{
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
    int count = cupsAddDest("other", nullptr, 0, &dests);
    count = cupsAddDest("main", nullptr, count, &dests);
    cups_dest_t *main = cupsGetDest("main", nullptr, count, dests);
    main->is_default = 1;
    main->num_options = cupsAddOption("orientation-requested", "4", main->num_options, &main->options);
    main->num_options = cupsAddOption("media", "Letter", main->num_options, &main->options);

    QVERIFY(ApplyDefaultPrinterOption(count, dests, code, orientation));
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
    QVERIFY(!clsSetDafaultPrinter().SetDefaultPrinterOrientation(2, true));
    QVERIFY(!QFile::exists(m_dir.filePath("lpoptions")));
}

void TestPrinterOrientation::landscapeThenA4OnTheDefaultQueue()
{
    QVERIFY(runLpadmin({"-p", "q", "-E", "-v", "file:///dev/null", "-m", "raw"}));
    QVERIFY(runLpadmin({"-d", "q"}));
    clsSetDafaultPrinter printer;
    QVERIFY(printer.SetDefaultPrinterOrientation(2, true));
    QCOMPARE(OptionOf("q", "orientation-requested"), QString("4"));
    QVERIFY(printer.SetDefaultPrinterOrientation(9, false));
    QCOMPARE(OptionOf("q", "orientation-requested"), QString("4"));
    QCOMPARE(OptionOf("q", "media"), QString("A4"));
}

// Runs after the queue was added: a page is sent without a dialog and the scheduler receives a job.
void TestPrinterOrientation::pageGoesToTheDefaultQueue()
{
    QVERIFY(PrintReportToDefaultPrinter(CreateFormDesign(2)));
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "q", 0, CUPS_WHICHJOBS_ALL);
    QString title = count > 0 ? QString::fromUtf8(jobs[0].title) : QString();
    cupsFreeJobs(count, jobs);
    QCOMPARE(count, 1);
    QCOMPARE(title, QStringLiteral("RptOstrel2"));
}

QTEST_MAIN(TestPrinterOrientation)
#include "tst_printerorientation.moc"
