#pragma once
// The print driver of the collection form: walks the chosen persons in their order and outputs
// the chosen pages of each, previewed or printed.
#include <QList>
#include <QString>

#include "printing/ReportDesign.h"
#include "printing/RunProgress.h"

#include <array>
#include <memory>
#include <stdexcept>

class Connection;
class QWidget;

// A page that did not reach its printer or file: `message` tells the user which, what() the detail.
class PageNotOutput : public std::runtime_error {
public:
    PageNotOutput(const QString &message, const QString &detail)
        : std::runtime_error(detail.toStdString()), message(message) {}
    QString message;
};

// Where the finished pages go. The program previews on screen or prints on the default
// printer and then waits up to 20 seconds; tests record the pages instead and do not wait.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Sets the default printer to landscape A4 before the first page of a run.
    virtual void preparePrinter() = 0;
    // Before the pages of person `index` (1 … count) with `pages` pages chosen; the person's name
    // and order number (人员序号).
    virtual void startPerson(int index, int count, int pages, const QString &name, const QString &orderNumber)
    {
        Q_UNUSED(index) Q_UNUSED(count) Q_UNUSED(pages) Q_UNUSED(name) Q_UNUSED(orderNumber)
    }
    // The chosen pages of one person in one preview window; returns when the user closes it.
    virtual void preview(const QString &name, const QList<ReportDesign> &pages) = 0;
    // Sends one page to the printer; raises std::runtime_error when it was not taken.
    virtual void print(const ReportDesign &page) = 0;
    // The pause after a printed page, letting window events run meanwhile.
    virtual void waitAfterPrint() = 0;
    // Asked between two previewed persons: true to go on.
    virtual bool goOn(const QString &question) = 0;
    // True once the user cancelled or the program asked the run to end: it ends after the page under way.
    bool stopRequested() const { return m_stopAsked || cancelledByUser(); }
    // Ends the run after the page under way (the program is closing while it prints).
    void requestStop() { m_stopAsked = true; }
    // The run is over.
    virtual void finish() {}

protected:
    // The user's 取消 in the output's own progress.
    virtual bool cancelledByUser() const { return false; }

private:
    bool m_stopAsked = false;
};

class ScreenAndPrinterOutput : public ReportOutput {
public:
    // waitMs: the longest pause after each printed page, 20 seconds in the program.
    explicit ScreenAndPrinterOutput(QWidget *owner = nullptr, int waitMs = 20000);
    ~ScreenAndPrinterOutput() override;
    void preparePrinter() override;
    void startPerson(int index, int count, int pages, const QString &name, const QString &orderNumber) override;
    void preview(const QString &name, const QList<ReportDesign> &pages) override;
    void print(const ReportDesign &page) override;
    void waitAfterPrint() override;
    bool goOn(const QString &question) override;
    void finish() override;

protected:
    bool cancelledByUser() const override;

private:
    QWidget *m_owner;
    int m_waitMs;
    int m_lastJob = 0;
    ReportDesign m_lastPage;
    RunProgress m_progress;
};

// Page selection: element k (1 … 8) is 1 when page k − 1 is output; element 0 is unused.
using PageSelection = std::array<int, 9>;

class clsOstrel {
public:
    // output: where pages go (not owned); nullptr for the screen and the default printer.
    explicit clsOstrel(ReportOutput *output = nullptr, QWidget *owner = nullptr);
    ~clsOstrel();

    QString ClsName;
    bool PrintPreview = false;
    Connection *DbsConnection = nullptr;
    QString A00Lst;
    PageSelection PrintPage{};

    // Runs the output; false when it ended through an error.
    bool PrinterOut();
    // Ends a run under way after its current page.
    void requestStop() { m_output->requestStop(); }

private:
    void outputPersons();
    // The pages of the current person; false when the run is to stop.
    bool outputPages(const QString &name);
    bool OutputPage(int page, QList<ReportDesign> &previewed);
    void outputReport(const ReportDesign &design, QList<ReportDesign> &previewed);
    void reportFailure(const QString &detail) const;

    std::unique_ptr<ReportOutput> m_ownOutput;
    ReportOutput *m_output;
    QString mstrA00;
};
