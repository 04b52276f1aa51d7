#pragma once
// The collection form written to PDF files instead of the printer: one file per person in a
// folder, named "{姓名}_{人员序号}.pdf", or every person in one file. Same pages as printed,
// no pauses, with a progress dialog that can be cancelled.
#include "printing/RunProgress.h"
#include "printing/clsOstrel.h"

#include <QStringList>

class ReportPdf;

// The file name of one person's PDF; characters a file name cannot hold become "_".
QString PersonPdfName(const QString &name, const QString &orderNumber);

class PdfExportOutput : public ReportOutput {
public:
    // perPerson: target is a folder that gets one file per person; otherwise target is the file.
    PdfExportOutput(QWidget *owner, const QString &target, bool perPerson);
    ~PdfExportOutput() override;
    void preparePrinter() override {}
    void startPerson(int index, int count, int pages, const QString &name, const QString &orderNumber) override;
    void preview(const QString &, const QList<ReportDesign> &) override {}
    // Adds the page to the current file; raises PageNotOutput when it cannot be written.
    void print(const ReportDesign &page) override;
    void waitAfterPrint() override {}
    bool goOn(const QString &) override { return true; }
    void finish() override;

    // The files written completely.
    QStringList files() const { return m_files; }
    // The file that could not be finished, "" when all were.
    QString failedFile() const { return m_failedFile; }

protected:
    bool cancelledByUser() const override;

private:
    void closeFile();
    // Whether the file being written holds everything it should: a run cancelled midway leaves it short.
    bool fileComplete() const;

    QString m_target;
    bool m_perPerson;
    RunProgress m_progress;
    std::unique_ptr<ReportPdf> m_pdf;
    QString m_path;
    bool m_lastPerson = false;
    int m_pagesLeft = 0;    // pages of the current person not yet in the file
    QStringList m_files;
    QString m_failedFile;
};
