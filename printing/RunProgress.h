#pragma once
// The progress of a run over persons and pages (person i of n, the page, time left), with
// 取消, which stops the run after the page under way.
#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

class RunProgress {
public:
    // pageGuessMs: what one page is expected to take before any page is done.
    RunProgress(QWidget *owner, const QString &title, int pageGuessMs);
    ~RunProgress();
    void startPerson(int index, int count, int pagesPerPerson, const QString &name);
    // Shows the page about to be output.
    void showPage(const QString &page);
    void pageDone();
    bool cancelled() const;
    void close();

private:
    QWidget *m_owner;
    QString m_title;
    int m_pageGuessMs;
    std::unique_ptr<QProgressDialog> m_dialog;
    int m_person = 0;
    int m_persons = 0;
    int m_pagesTotal = 0;
    int m_pagesDone = 0;
    QString m_name;
    QElapsedTimer m_clock;
};
