#include "printing/clsOstrel.h"

#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "data/Database.h"
#include "printing/CollectionFormFill.h"
#include "printing/ReportRender.h"
#include "printing/clsPrintGoOn.h"
#include "printing/clsSetDafaultPrinter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <stdexcept>

void ScreenAndPrinterOutput::preparePrinter()
{
    clsSetDafaultPrinter printer;
    printer.SetDefaultPrinterOrientation(2, true);
    printer.SetDefaultPrinterOrientation(9, false);
}

void ScreenAndPrinterOutput::preview(const ReportDesign &page)
{
    ShowReportPreview(page, m_owner);
}

// A page the printer did not take is a failure of its page, not a page printed.
void ScreenAndPrinterOutput::print(const ReportDesign &page)
{
    if (!PrintReportToDefaultPrinter(page))
        throw std::runtime_error("the default printer did not take page " + page.name().toStdString());
}

void ScreenAndPrinterOutput::waitAfterPrint()
{
    const QDeadlineTimer deadline(m_waitMs);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
}

bool ScreenAndPrinterOutput::goOn(const QString &question)
{
    clsPrintGoOn goOn;
    goOn.ClsTitle = question;
    return goOn.blnGoOn(m_owner);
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
    // Database failures (DbError) and design faults alike end the run with the same message.
    try {
        outputPersons();
        return true;
    } catch (const std::exception &) {
        reportFailure();
    }
    return false;
}

void clsOstrel::outputPersons()
{
    if (!DbsConnection)
        throw std::logic_error("print driver without a connection");
    Recordset persons = DbsConnection->openRecordset(
        QStringLiteral("select A00 from A01 where A00 in %1 Order by A01098").arg(A00Lst), CursorKind::Snapshot);
    if (persons.eof()) {
        MsgBox(QStringLiteral("没有人员信息输出！"), ClsName, MsgIcon::Information);
        return;
    }
    m_output->preparePrinter();
    const int count = persons.recordCount();
    for (int i = 1; i <= count; ++i, persons.moveNext()) {
        mstrA00 = VariantText(persons.value(QStringLiteral("A00")));
        for (int k = 1; k <= 8; ++k) {
            if (PrintPage[k] == 1)
                OutputPage(k - 1);
        }
        QCoreApplication::processEvents();
        if (i < count && PrintPreview && !m_output->goOn(QStringLiteral("是否继续浏览下一人？")))
            break;
    }
}

// Pages 0 and 1 pass their failures to PrinterOut, which ends the run; a failure on a later
// page loses only that page.
bool clsOstrel::OutputPage(int page)
{
    if (page <= 1) {
        outputReport(FillFormPage(page, *DbsConnection, mstrA00, gstrPhotoPath));
        return true;
    }
    try {
        outputReport(FillFormPage(page, *DbsConnection, mstrA00, gstrPhotoPath));
        return true;
    } catch (const std::exception &) {
        reportFailure();
    }
    return false;
}

void clsOstrel::outputReport(const ReportDesign &design)
{
    if (PrintPreview) {
        m_output->preview(design);
        return;
    }
    m_output->print(design);
    m_output->waitAfterPrint();
}

void clsOstrel::reportFailure() const
{
    MsgBox(QStringLiteral("创建报表对象时出错！"), ClsName, MsgIcon::Information);
}
