#include "printing/clsOstrel.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "printing/CollectionForm.h"
#include "printing/CollectionFormFill.h"
#include "printing/ReportDesign.h"
#include "printing/ReportPrinter.h"
#include "printing/clsPrintGoOn.h"
#include "printing/clsSetDafaultPrinter.h"
#include "printing/frmReportPreview.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {
// How often the scheduler is asked about the job while waiting after a page.
constexpr int kJobPollMs = 500;

// A page the printer did not take: a failure of that page, not a page printed.
PageNotOutput PageNotPrinted(const ReportDesign &design, const QString &detail)
{
    return PageNotOutput(
        QStringLiteral("打印机没有接受%1，这一页没有打印，打印已停止。").arg(FormPageCaption(design)), detail);
}
} // namespace

ScreenAndPrinterOutput::ScreenAndPrinterOutput(QWidget *owner, int waitMs)
    : m_owner(owner), m_waitMs(waitMs), m_progress(owner, QStringLiteral("采集表打印"), waitMs)
{
}

ScreenAndPrinterOutput::~ScreenAndPrinterOutput() = default;

void ScreenAndPrinterOutput::preparePrinter()
{
    clsSetDafaultPrinter printer;
    if (!printer.SetDefaultPrinterOrientation(2, true) || !printer.SetDefaultPrinterOrientation(9, false))
        LogFailure(QStringLiteral("默认打印机的纸张方向和大小没有保存"),
                   QStringLiteral("no default printer, or the CUPS options file could not be written"));
}

void ScreenAndPrinterOutput::startPerson(int index, int count, int pages, const QString &name, const QString &)
{
    m_progress.startPerson(index, count, pages, name);
}

void ScreenAndPrinterOutput::preview(const QString &name, const QList<ReportDesign> &pages)
{
    frmReportPreview window(name, pages, m_owner);
    ExecModal(window);
}

void ScreenAndPrinterOutput::print(const ReportDesign &page)
{
    m_progress.showPage(FormPageCaption(page));
    const PrintJob job = PrintReportToDefaultPrinter(page);
    if (!job.accepted())
        throw PageNotPrinted(page, job.error);
    m_lastJob = job.id;
    m_lastPage = page;
    m_progress.pageDone();
}

// Waits on events, not in a loop of its own: the pause ends after m_waitMs, as soon as the
// scheduler works on the job, or when the user stops the run.
void ScreenAndPrinterOutput::waitAfterPrint()
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    JobProgress progress = JobProgress::Waiting;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        progress = PrintJobProgress(m_lastJob);
        if (progress != JobProgress::Waiting || stopRequested())
            loop.quit();
    });
    deadline.start(m_waitMs);
    if (m_lastJob > 0)
        poll.start(qMin(kJobPollMs, m_waitMs));
    loop.exec();
    if (progress == JobProgress::Failed)
        throw PageNotPrinted(m_lastPage, QStringLiteral("job %1 stopped by the scheduler").arg(m_lastJob));
}

bool ScreenAndPrinterOutput::goOn(const QString &question)
{
    clsPrintGoOn goOn;
    goOn.ClsTitle = question;
    return goOn.blnGoOn(m_owner);
}

bool ScreenAndPrinterOutput::cancelledByUser() const
{
    return m_progress.cancelled();
}

void ScreenAndPrinterOutput::finish()
{
    m_progress.close();
}

clsOstrel::clsOstrel(ReportOutput *output, QWidget *owner)
{
    if (!output) {
        m_ownOutput = std::make_unique<ScreenAndPrinterOutput>(owner);
        output = m_ownOutput.get();
    }
    m_output = output;
}

clsOstrel::~clsOstrel() = default;

bool clsOstrel::PrinterOut()
{
    // Database failures (DbError) and design faults alike end the run with the same message;
    // a page the printer refused ends it with its own.
    bool ok = true;
    try {
        outputPersons();
    } catch (const PageNotOutput &e) {
        MsgBox(FailureMessage(e.message, QString::fromUtf8(e.what())), ClsName, MsgIcon::Warning);
        ok = false;
    } catch (const std::exception &e) {
        reportFailure(QString::fromUtf8(e.what()));
        ok = false;
    }
    m_output->finish();
    return ok;
}

void clsOstrel::outputPersons()
{
    if (!DbsConnection)
        throw std::logic_error("print driver without a connection");
    Recordset persons = DbsConnection->openRecordset(
        QStringLiteral("select A00,A0101,A01098 from A01 where A00 in %1 Order by A01098").arg(A00Lst), CursorKind::Snapshot);
    if (persons.eof()) {
        MsgBox(QStringLiteral("没有人员信息输出！"), ClsName, MsgIcon::Information);
        return;
    }
    m_output->preparePrinter();
    const int count = persons.recordCount();
    const int pages = int(std::count(PrintPage.begin() + 1, PrintPage.end(), 1));
    for (int i = 1; i <= count; ++i, persons.moveNext()) {
        mstrA00 = VariantText(persons.value(QStringLiteral("A00")));
        const QString name = VariantText(persons.value(QStringLiteral("A0101")));
        m_output->startPerson(i, count, pages, name, VariantText(persons.value(QStringLiteral("A01098"))));
        if (!outputPages(name))
            break;
        QCoreApplication::processEvents();
        if (i < count && PrintPreview && !m_output->goOn(QStringLiteral("是否继续浏览下一人？")))
            break;
    }
}

bool clsOstrel::outputPages(const QString &name)
{
    QList<ReportDesign> previewed;
    for (int k = 1; k <= 8; ++k) {
        if (m_output->stopRequested())
            return false;
        if (PrintPage[k] == 1)
            OutputPage(k - 1, previewed);
    }
    if (PrintPreview)
        m_output->preview(name, previewed);
    return !m_output->stopRequested();
}

// Pages 0 and 1 pass their failures to PrinterOut, which ends the run; a failure on a later
// page loses only that page.
bool clsOstrel::OutputPage(int page, QList<ReportDesign> &previewed)
{
    if (page <= 1) {
        outputReport(FillFormPage(page, *DbsConnection, mstrA00, gstrPhotoPath), previewed);
        return true;
    }
    try {
        outputReport(FillFormPage(page, *DbsConnection, mstrA00, gstrPhotoPath), previewed);
        return true;
    } catch (const PageNotOutput &) {
        throw;
    } catch (const std::exception &e) {
        reportFailure(QString::fromUtf8(e.what()));
    }
    return false;
}

void clsOstrel::outputReport(const ReportDesign &design, QList<ReportDesign> &previewed)
{
    if (PrintPreview) {
        previewed.append(design);
        return;
    }
    m_output->print(design);
    m_output->waitAfterPrint();
}

void clsOstrel::reportFailure(const QString &detail) const
{
    LogFailure(QStringLiteral("创建报表对象时出错！"), detail);
    MsgBox(QStringLiteral("创建报表对象时出错！"), ClsName, MsgIcon::Information);
}
