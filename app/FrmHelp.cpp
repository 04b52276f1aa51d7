#include "app/FrmHelp.h"

#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/SharedRoutines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Catches F1 before any window sees it.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1
            || !watched->isWidgetType())
            return false;
        QWidget *window = QApplication::activeWindow();
        if (!window)
            return false;
        if (!qobject_cast<FrmHelp *>(window))  // F1 in the help window itself: already there
            ShowEditionHelp(window, HelpTopicOf(window));
        return true;
    }
};

FrmHelp *openHelpWindow(QWidget *owner)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<FrmHelp *>(w); help && help->parentWidget() == owner)
            return help;
    auto *help = new FrmHelp(owner);
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        help->resize(help->size().boundedTo(room.size() * 0.9));
        help->move(room.center() - help->rect().center());
    }
    return help;
}

} // namespace

FrmHelp::FrmHelp(QWidget *owner) : QWidget(owner, Qt::Window), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("FrmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("帮助主题"));
    m_browser->setObjectName(QStringLiteral("txtHelp"));
    m_browser->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(820, 620);
}

void FrmHelp::showTopic(const QString &page, const QString &topic)
{
    m_topic = topic;
    const QUrl url = QUrl::fromLocalFile(page);
    if (!m_browser->source().matches(url, QUrl::RemoveFragment))
        m_browser->setSource(url);
    if (!topic.isEmpty())
        m_browser->scrollToAnchor(topic);
}

void FrmHelp::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The window help was opened from gets its focus back at once; some window managers are slow to
// reactivate it, and keys typed meanwhile would go nowhere.
void FrmHelp::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && parentWidget())
        parentWidget()->activateWindow();
}

QString HelpFilePath(int edition)
{
    switch (edition) {
    case 1: return QDir(HelpFolder()).filePath(QStringLiteral("Lumbra_danwei.html"));
    case 2: return QDir(HelpFolder()).filePath(QStringLiteral("Lumbra_geren.html"));
    default: return QString();
    }
}

void ShowEditionHelp(QWidget *owner, const QString &topic)
{
    const QString path = HelpFilePath(gintEdition);
    if (path.isEmpty())
        return;
    if (!IsFileExist(path)) {
        MsgBox(QStringLiteral("找不到帮助文件：\n%1\n\n请重新安装本程序。").arg(QDir::toNativeSeparators(path)),
               QStringLiteral("帮助主题"), MsgIcon::Warning);
        return;
    }
    FrmHelp *help = openHelpWindow(owner);
    help->showTopic(path, topic);
    help->show();
    help->raise();
    help->activateWindow();
}

QString HelpTopicOf(QWidget *window)
{
    if (!window)
        return QString();
    if (auto *area = window->findChild<QMdiArea *>())
        if (QMdiSubWindow *child = area->activeSubWindow(); child && child->widget())
            return child->widget()->objectName();
    return window->objectName();
}

void InstallHelpKey(QApplication &app)
{
    app.installEventFilter(new HelpKeyFilter(&app));
}
