#include "printing/ReportPrinter.h"

#include "printing/ReportDesign.h"
#include "printing/ReportRender.h"
#include "printing/clsSetDafaultPrinter.h"

#include <QDir>
#include <QTemporaryFile>

#include <cups/cups.h>

namespace {
// A queue the administrator stopped keeps jobs without printing them: a page sent there is not printed.
bool PrinterStopped(const QByteArray &printer)
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr);
    const char *state = dest ? cupsGetOption("printer-state", dest->num_options, dest->options) : nullptr;
    const bool stopped = state && QByteArray(state) == QByteArray::number(IPP_PSTATE_STOPPED);
    cupsFreeDests(dest ? 1 : 0, dest);
    return stopped;
}
} // namespace

bool IsPrinterInstalled()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cupsFreeDests(count, dests);
    return count > 0;
}

PrintJob PrintReportToDefaultPrinter(const ReportDesign &design)
{
    PrintJob job;
    const QByteArray printer = CurrentDefaultPrinter();
    if (printer.isEmpty()) {
        job.error = QStringLiteral("no default printer");
        return job;
    }
    if (PrinterStopped(printer)) {
        job.error = QStringLiteral("%1: the queue is stopped").arg(QString::fromUtf8(printer));
        return job;
    }
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("welvarin-XXXXXX.pdf")));
    if (!file.open() || !SaveReportPdf({design}, file.fileName())) {
        job.error = QStringLiteral("the page could not be written to %1").arg(file.fileName());
        return job;
    }
    // The PDF's pages are landscape; the job asks for A4 in landscape so that the printer's
    // filters turn the page onto the paper instead of shrinking it onto a portrait sheet.
    cups_option_t *options = nullptr;
    int count = cupsAddOption("media", "A4", 0, &options);
    count = cupsAddOption("orientation-requested", "4", count, &options);
    job.id = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.constData(), QFile::encodeName(file.fileName()).constData(),
                            design.name().toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    if (job.id == 0)
        job.error = QStringLiteral("%1: %2").arg(QString::fromUtf8(printer), QString::fromUtf8(cupsLastErrorString()));
    return job;
}

JobProgress PrintJobProgress(int jobId)
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    // A scheduler that does not answer tells nothing about the job.
    if (count < 0)
        return JobProgress::Waiting;
    JobProgress progress = JobProgress::Failed;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id != jobId)
            continue;
        switch (jobs[i].state) {
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_HELD:
            progress = JobProgress::Waiting;
            break;
        case IPP_JSTATE_PROCESSING:
        case IPP_JSTATE_COMPLETED:
            progress = JobProgress::Printing;
            break;
        default:
            progress = JobProgress::Failed;
            break;
        }
    }
    cupsFreeJobs(count, jobs);
    return progress;
}
