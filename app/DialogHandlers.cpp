#include "app/DialogHandlers.h"

#include "app/WidgetRoutines.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

namespace {

// Qt sizes a message box to its text and leaves room for the title's text alone, but the window
// manager sets the title in its own (often bold) font beside the window's icon and its buttons, so a
// short message cut its title ("人…护"). A spacer as wide as the title needs keeps it whole.
void makeRoomForTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    int width = TitleBarWidth(box.windowTitle(), box.font());
    if (const QScreen *screen = box.screen())
        width = qMin(width, screen->availableGeometry().width() * 3 / 4);  // a long title may still be cut
    grid->addItem(new QSpacerItem(width - grid->contentsMargins().left() - grid->contentsMargins().right(), 0,
                                  QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

int TitleBarWidth(const QString &title, const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The icon and the three buttons (minimise, maximise, close) are about as wide as the bar is
    // high; the bar is a little higher than its text.
    const int button = metrics.height() + metrics.height() / 2;
    return metrics.horizontalAdvance(title) + 4 * button + 2 * metrics.height();
}

MsgResult DialogMessageHandler::show(const MessageRequest &r)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(r.title);
    box.setText(r.text);
    switch (r.icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::None: break;
    }
    QList<QPushButton *> added;
    auto add = [&box, &added](QMessageBox::StandardButton b, const char *text) {
        added << box.addButton(b);
        added.last()->setText(QString::fromUtf8(text));
    };
    switch (r.buttons) {
    case MsgButtons::Ok: add(QMessageBox::Ok, "确定"); break;
    case MsgButtons::OkCancel: add(QMessageBox::Ok, "确定"); add(QMessageBox::Cancel, "取消"); break;
    case MsgButtons::YesNo: add(QMessageBox::Yes, "是(&Y)"); add(QMessageBox::No, "否(&N)"); break;
    case MsgButtons::YesNoCancel:
        add(QMessageBox::Yes, "是(&Y)");
        add(QMessageBox::No, "否(&N)");
        add(QMessageBox::Cancel, "取消");
        break;
    }
    if (r.defaultButton == MsgDefault::Second && added.size() > 1)
        box.setDefaultButton(added.at(1));
    makeRoomForTitle(box);
    switch (ExecModal(box)) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    default: return MsgResult::Ok;
    }
}

QString DialogFileHandler::choose(const FileDialogRequest &r)
{
    QWidget *parent = QApplication::activeWindow();
    switch (r.kind) {
    case FileDialogRequest::Open: return QFileDialog::getOpenFileName(parent, r.caption, r.directory, r.filter);
    case FileDialogRequest::Save:
        return QFileDialog::getSaveFileName(parent, r.caption, r.directory, r.filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    case FileDialogRequest::Folder: return QFileDialog::getExistingDirectory(parent, r.caption, r.directory);
    }
    return QString();
}

void InstallDialogHandlers()
{
    static DialogMessageHandler messages;
    static DialogFileHandler files;
    setMessageHandler(&messages);
    setFileDialogHandler(&files);
}
