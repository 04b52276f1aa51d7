#pragma once
// Pages sent to the default printer as CUPS jobs of their own, landscape A4, and the state of
// such a job on the scheduler.
#include <QString>

class ReportDesign;

// True when the system knows at least one printer.
bool IsPrinterInstalled();

// A page handed to the scheduler: the job's id, or why no job was made.
struct PrintJob {
    int id = 0;
    QString error;
    bool accepted() const { return id > 0; }
};
// Draws the page into a PDF and sends it to the default printer without a dialog, asking for
// A4 paper in landscape. Colour and everything else are left to the printer's defaults.
PrintJob PrintReportToDefaultPrinter(const ReportDesign &design);

enum class JobProgress {
    Waiting,   // held or pending
    Printing,  // being processed, or done
    Failed,    // stopped, cancelled or aborted by the scheduler, or no longer known
};
JobProgress PrintJobProgress(int jobId);
