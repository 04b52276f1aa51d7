#include "printing/PdfExport.h"

#include "printing/CollectionForm.h"
#include "printing/ReportRender.h"

#include <QDir>
#include <QRegularExpression>

QString PersonPdfName(const QString &name, const QString &orderNumber)
{
    static const QRegularExpression unfit(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    QString file = QStringLiteral("%1_%2.pdf").arg(name.trimmed(), orderNumber.trimmed());
    return file.replace(unfit, QStringLiteral("_"));
}

PdfExportOutput::PdfExportOutput(QWidget *owner, const QString &target, bool perPerson)
    : m_target(target), m_perPerson(perPerson), m_progress(owner, QStringLiteral("导出PDF"), 100)
{
}

PdfExportOutput::~PdfExportOutput() = default;

void PdfExportOutput::startPerson(int index, int count, int pages, const QString &name, const QString &orderNumber)
{
    m_progress.startPerson(index, count, pages, name);
    if (m_perPerson) {
        closeFile();
        m_path = QDir(m_target).filePath(PersonPdfName(name, orderNumber));
    } else {
        m_path = m_target;
    }
    m_lastPerson = index + 1 == count;
    m_pagesLeft = pages;
    if (!m_pdf && pages > 0)
        m_pdf = std::make_unique<ReportPdf>(m_path, m_perPerson ? name : QStringLiteral("采集表"));
}

void PdfExportOutput::print(const ReportDesign &page)
{
    m_progress.showPage(FormPageCaption(page));
    if (!m_pdf || !m_pdf->addPage(page))
        throw PageNotOutput(QStringLiteral("PDF 文件没有写成：%1").arg(m_path), QStringLiteral("QPdfWriter could not paint"));
    --m_pagesLeft;
    m_progress.pageDone();
}

bool PdfExportOutput::cancelledByUser() const
{
    return m_progress.cancelled();
}

bool PdfExportOutput::fileComplete() const
{
    return m_pagesLeft <= 0 && (m_perPerson || m_lastPerson || !stopRequested());
}

void PdfExportOutput::closeFile()
{
    if (!m_pdf)
        return;
    if (!fileComplete())
        m_pdf.reset();    // a cancelled file is dropped, never left half-written
    else if (m_pdf->finish())
        m_files << m_path;
    else if (m_failedFile.isEmpty())
        m_failedFile = m_path;
    m_pdf.reset();
}

void PdfExportOutput::finish()
{
    closeFile();
    m_progress.close();
}
