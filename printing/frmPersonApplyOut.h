#pragma once
// The collection-form output window: choose a unit, tick persons and pages, preview or print.
#include "app/ChildWindow.h"
#include "app/WidgetRoutines.h"
#include "persons/clsFillDataToListView.h"
#include "printing/ReportPrinter.h"
#include "printing/clsOstrel.h"

#include <QList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmPersonApplyOut : public ChildWindow {
    Q_OBJECT
public:
    explicit frmPersonApplyOut(QWidget *parent = nullptr);
    void loadWindow() override;
    // A print run lets events run while it waits: until it ends, the window must stay.
    bool isBusy() const override { return m_printing; }
    void requestStop() override;

    // Where the pages go (not owned); nullptr for the preview window and the default printer.
    ReportOutput *PrintOutput = nullptr;
    // The printer presence test run before printing.
    std::function<bool()> PrinterCheck = IsPrinterInstalled;
    // True while a print, preview or export run works on this window.
    bool isPrinting() const { return m_printing; }

protected:
    bool event(QEvent *event) override;
    // Refused while a print run is under way: the run still works on this window.
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool isFrontWindow() const;
    void buildControls();
    void onActivate();
    void runPersonQuery();
    QString personFilter(const QString &unit) const;
    void onItemChanged();
    void onAllPersonClicked();
    void onPrint();
    void onExportPdf();
    // The ticked persons as an SQL list; "" (after telling the user) when none is ticked.
    QString checkedPersons();
    PageSelection chosenPages() const;
    // False (after telling the user) when no page is ticked.
    bool pagesChosen();
    // Runs the driver over the persons, the window busy meanwhile; false when the run failed.
    bool runDriver(const QString &a00List, bool preview, ReportOutput *output, const QString &busyCaption);
    void setRowsChecked(bool checked);
    int tickedCount() const;
    void showTickedCount(int count);
    void guarded(const std::function<void()> &handler);

    QComboBox *m_cmbUnitGK;
    QCheckBox *m_ChkPrintView;
    QCheckBox *m_chkAllPerson;
    QTreeWidget *m_lvPerson;
    QLabel *m_lblSta;
    QList<QCheckBox *> m_ChkPrint;
    QPushButton *m_cmdPrint;
    QPushButton *m_cmdExportPdf;
    QPushButton *m_cmdExit;
    clsFillDataToListView m_fill;
    ColumnTable m_columns;
    bool m_suppressAllPerson = false;
    bool m_checksFromCode = false;
    bool m_printing = false;
    clsOstrel *m_driver = nullptr;    // the run under way
    ListSort m_sort{-1};
};
