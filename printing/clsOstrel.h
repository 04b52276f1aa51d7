#pragma once
// The print driver of the collection form: walks the chosen persons in their order and outputs
// the chosen pages of each, previewed or printed.
#include <QString>

#include <array>
#include <memory>

class Connection;
class QWidget;
class ReportDesign;

// Where the finished pages go. The program previews on screen or prints on the default
// printer and then waits 20 seconds; tests record the pages instead and do not wait.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Sets the default printer to landscape A4 before the first page of a run.
    virtual void preparePrinter() = 0;
    virtual void preview(const ReportDesign &page) = 0;
    virtual void print(const ReportDesign &page) = 0;
    // The pause after a printed page, letting window events run meanwhile.
    virtual void waitAfterPrint() = 0;
    // Asked between two previewed persons: true to go on.
    virtual bool goOn(const QString &question) = 0;
};

class ScreenAndPrinterOutput : public ReportOutput {
public:
    // waitMs: the pause after each printed page, 20 seconds in the program.
    explicit ScreenAndPrinterOutput(QWidget *owner = nullptr, int waitMs = 20000) : m_owner(owner), m_waitMs(waitMs) {}
    void preparePrinter() override;
    void preview(const ReportDesign &page) override;
    void print(const ReportDesign &page) override;
    void waitAfterPrint() override;
    bool goOn(const QString &question) override;

private:
    QWidget *m_owner;
    int m_waitMs;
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

private:
    void outputPersons();
    bool OutputPage(int page);
    void outputReport(const ReportDesign &design);
    void reportFailure() const;

    std::unique_ptr<ReportOutput> m_ownOutput;
    ReportOutput *m_output;
    QString mstrA00;
};
