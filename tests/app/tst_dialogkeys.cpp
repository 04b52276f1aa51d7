// The program's real message boxes and the about box on a display with a window manager, used by
// keys: a message box is wide enough for the window manager to show its whole title, and in the
// about box Enter closes the box once the system information has been looked at.
#include "TestSupport.h"
#include "app/Application.h"
#include "app/DialogHandlers.h"
#include "app/MainModule.h"
#include "app/frmAbout.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

// The height of the title bar the window manager put on `window`, as it reports it (the top of
// _NET_FRAME_EXTENTS); 0 while it has not decorated the window yet.
int titleBarHeight(QWidget *window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!xprop.waitForFinished())
        return 0;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList extents = QString::fromLatin1(xprop.readAllStandardOutput()).section(QLatin1Char('='), 1).split(QLatin1Char(','));
    return extents.size() == 4 ? extents.at(2).trimmed().toInt() : 0;
}

} // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT
private slots:
    void init() { m_previous = setMessageHandler(&m_boxes); }
    void cleanup() { setMessageHandler(m_previous); }

    // The window manager puts the title beside the window's icon and its buttons, each about as wide
    // as the title bar is high: the box must be wider than the title's text by four of those.
    void messageBoxesShowTheirWholeTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");
        QTest::newRow("editor") << QStringLiteral("人员信息维护") << QStringLiteral("请输入姓名。") << int(MsgButtons::Ok);
        QTest::newRow("short") << QStringLiteral("人员维护") << QStringLiteral("保存成功！") << int(MsgButtons::Ok);
        QTest::newRow("question") << QStringLiteral("归口单位调整") << QStringLiteral("确定吗？") << int(MsgButtons::YesNo);
        QTest::newRow("long title") << QStringLiteral("数据备份与恢复 — 数据库文件已存在") << QStringLiteral("覆盖吗？")
                                    << int(MsgButtons::YesNoCancel);
    }
    void messageBoxesShowTheirWholeTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, buttons);
        int boxWidth = 0;
        int barHeight = 0;
        int titleWidth = 0;
        QString shownText;
        whenModalWindowIsActive([&](QWidget *window) {
            auto *box = qobject_cast<QMessageBox *>(window);
            QVERIFY(box);
            QTRY_VERIFY((barHeight = titleBarHeight(box)) > 0);  // decorated by the window manager
            boxWidth = box->width();
            QFont bold = box->font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
            shownText = box->text();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        MsgBox(text, title, MsgIcon::Information, MsgButtons(buttons));
        QCOMPARE(shownText, text);
        QVERIFY(barHeight > 0);
        QVERIFY2(boxWidth >= titleWidth + 4 * barHeight,
                 qPrintable(QStringLiteral("box %1, title %2, bar %3").arg(boxWidth).arg(titleWidth).arg(barHeight)));
    }

    // 系统信息 chosen by keys, its window closed with Enter: the next Enter closes the about box
    // instead of showing the information again.
    void aboutBoxClosesWithEnterAfterTheSystemInformation()
    {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");  // no system information program: the program's own summary
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        frmAbout about;
        int summaries = 0;
        bool closedByEnter = false;
        QTimer::singleShot(0, &about, [&] {
            const auto closeAbout = qScopeGuard([&] {
                if (about.isVisible())
                    about.done(QDialog::Rejected);
            });
            QVERIFY(QTest::qWaitForWindowActive(&about));
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdOK"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdSysInfo"));
            whenModalWindowIsActive([&](QWidget *box) {
                summaries += box->windowTitle() == QStringLiteral("系统信息");
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // 系统信息
            QTRY_COMPARE(QApplication::activeWindow(), &about);
            QTimer::singleShot(0, qApp, [&] {  // a box shown again is counted and closed
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    summaries += box->windowTitle() == QStringLiteral("系统信息");
                    box->done(QMessageBox::Cancel);
                }
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // closes the about box
            closedByEnter = !about.isVisible() && about.result() == QDialog::Accepted;
        });
        about.exec();
        QCOMPARE(summaries, 1);
        QVERIFY(closedByEnter);
    }

private:
    DialogMessageHandler m_boxes;
    MessageHandler *m_previous = nullptr;
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestDialogKeys test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialogkeys.moc"
