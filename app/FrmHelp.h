#pragma once
// The help window: the help page of the edition, opened at the part about the window the user is in.
// F1 anywhere opens it for the window in front; Esc closes it.
#include <QWidget>

class QApplication;
class QTextBrowser;

class FrmHelp : public QWidget {
    Q_OBJECT
public:
    explicit FrmHelp(QWidget *owner = nullptr);
    QTextBrowser *browser() const { return m_browser; }
    // Shows `page` at the anchor `topic` (the object name of a window; "" for the top).
    void showTopic(const QString &page, const QString &topic);
    QString topic() const { return m_topic; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QTextBrowser *m_browser;
    QString m_topic;
};

// The help file of an edition in the help folder, "" when the edition has none.
QString HelpFilePath(int edition);

// Opens the help of the edition at `topic` in the help window owned by `owner` (the one already
// open is reused). An edition without help does nothing; a missing help file is reported.
void ShowEditionHelp(QWidget *owner, const QString &topic = QString());

// The topic of a window: the object name of the active child window of a frame with child
// windows, else the window's own object name.
QString HelpTopicOf(QWidget *window);

// Makes F1 open the help for the active window, program-wide.
void InstallHelpKey(QApplication &app);
