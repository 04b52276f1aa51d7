#pragma once
// The preview of one person's collection-form pages: page by page, zoomed, printed or saved as PDF.
#include "printing/ReportDesign.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

class frmReportPreview : public QDialog {
    Q_OBJECT
public:
    frmReportPreview(const QString &personName, const QList<ReportDesign> &pages, QWidget *owner = nullptr);

    int currentPage() const { return m_current; }
    void showPage(int index);
    // Zoom in percent of the page's size at the screen's resolution; 0 fits the page to the window.
    void setZoom(int percent);

protected:
    // "Fit to window" follows the size of the visible area, which is only known once the window is laid out.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void refresh();
    void printPages();
    void exportPdf();

    QString m_name;
    QList<ReportDesign> m_pages;
    int m_current = 0;
    int m_zoom = 0;
    QScrollArea *m_scroll;
    QLabel *m_page;
    QLabel *m_position;
    QComboBox *m_cmbZoom;
    QPushButton *m_cmdPrevious;
    QPushButton *m_cmdNext;
};
