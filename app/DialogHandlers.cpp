#include "app/DialogHandlers.h"

#include "app/WidgetRoutines.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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
