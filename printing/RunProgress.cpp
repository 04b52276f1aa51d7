#include "printing/RunProgress.h"

#include <QProgressDialog>

namespace {
QString TimeText(qint64 seconds)
{
    return seconds >= 60 ? QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1秒").arg(seconds);
}
} // namespace

RunProgress::RunProgress(QWidget *owner, const QString &title, int pageGuessMs)
    : m_owner(owner), m_title(title), m_pageGuessMs(pageGuessMs)
{
}

RunProgress::~RunProgress() = default;

void RunProgress::startPerson(int index, int count, int pagesPerPerson, const QString &name)
{
    m_person = index;
    m_persons = count;
    m_name = name;
    if (index == 1) {
        m_pagesTotal = count * pagesPerPerson;
        m_pagesDone = 0;
        m_clock.start();
    }
}

void RunProgress::showPage(const QString &page)
{
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_owner);
        m_dialog->setObjectName(QStringLiteral("dlgRunProgress"));
        m_dialog->setWindowTitle(m_title);
        m_dialog->setCancelButtonText(QStringLiteral("取消"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setMinimumWidth(420);
    }
    m_dialog->setRange(0, qMax(1, m_pagesTotal));
    // The first estimate is the guess for every page left; later ones follow the pace so far.
    const double perPageMs = m_pagesDone > 0 ? double(m_clock.elapsed()) / m_pagesDone : m_pageGuessMs;
    const qint64 secondsLeft = qRound64(perPageMs * (m_pagesTotal - m_pagesDone) / 1000);
    m_dialog->setLabelText(QStringLiteral("第 %1 人（共 %2 人）：%3\n%4\n剩余时间约 %5")
                               .arg(m_person)
                               .arg(m_persons)
                               .arg(m_name, page, TimeText(secondsLeft)));
    m_dialog->setValue(m_pagesDone);
    m_dialog->show();
}

void RunProgress::pageDone()
{
    ++m_pagesDone;
    if (m_dialog)
        m_dialog->setValue(qMin(m_pagesDone, m_dialog->maximum()));
}

bool RunProgress::cancelled() const
{
    return m_dialog && m_dialog->wasCanceled();
}

void RunProgress::close()
{
    m_dialog.reset();
}
