#include "exchange/FrmDataBackUp.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "exchange/DatabaseBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace {

const QString kBackupTitle = QStringLiteral("数据备份");
const QString kRestoreTitle = QStringLiteral("数据恢复");
const QString kConnectTitle = QStringLiteral("建立数据库连接");
const QString kFilter = QStringLiteral("*.mdb");

QPushButton *button(QWidget *parent, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The user's text for a failure: the backup routines' own failures are sentences for the user, while
// a DbError holds SQLite's text, which goes to the log behind `what`.
QString failureText(const std::exception &e, const QString &what)
{
    if (const auto *technical = dynamic_cast<const DbError *>(&e))
        return FailureMessage(what, technical->description());
    return QString::fromUtf8(e.what());
}

} // namespace

FrmDataBackUp::FrmDataBackUp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDataBackUp"));
    setWindowTitle(QStringLiteral("数据备份与数据恢复"));
    // Fixed border, title only: the window closes through its "退出" button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *label1 = new QLabel(QStringLiteral("请您输入数据备份的路径："), this);
    label1->setObjectName(QStringLiteral("Label1"));
    txtBackUpPath = new QLineEdit(this);
    txtBackUpPath->setObjectName(QStringLiteral("txtBackUpPath"));
    txtBackUpPath->setEnabled(false);  // filled by the save dialog only
    txtBackUpPath->setMinimumWidth(TwipsToPixelsX(4500));
    cmdShowOpen = button(this, QStringLiteral("..."), "cmdShowOpen");
    cmdBackUp = button(this, QStringLiteral("开始备份"), "cmdBackUp");

    auto *label2 = new QLabel(QStringLiteral("请您选择要恢复的数据文件："), this);
    label2->setObjectName(QStringLiteral("Label2"));
    txtResumePath = new QLineEdit(this);
    txtResumePath->setObjectName(QStringLiteral("txtResumePath"));
    cmdRShowOpen = button(this, QStringLiteral("..."), "cmdRShowOpen");
    cmdResume = button(this, QStringLiteral("开始恢复"), "cmdResume");
    QPushButton *cmdExit = button(this, QStringLiteral("退出"), "cmdExit");

    auto *grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0, 1, 3);
    grid->addWidget(txtBackUpPath, 1, 0);
    grid->addWidget(cmdShowOpen, 1, 1);
    grid->addWidget(cmdBackUp, 1, 2);
    grid->addWidget(label2, 2, 0, 1, 3);
    grid->addWidget(txtResumePath, 3, 0);
    grid->addWidget(cmdRShowOpen, 3, 1);
    grid->addWidget(cmdResume, 3, 2);
    grid->addWidget(cmdExit, 4, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdShowOpen, &QPushButton::clicked, this, &FrmDataBackUp::showSaveDialog);
    connect(cmdRShowOpen, &QPushButton::clicked, this, &FrmDataBackUp::showOpenDialog);
    connect(cmdBackUp, &QPushButton::clicked, this, &FrmDataBackUp::startBackup);
    connect(cmdResume, &QPushButton::clicked, this, &FrmDataBackUp::startRestore);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    // Another file to restore may be tried even after a refused one.
    connect(txtResumePath, &QLineEdit::textEdited, cmdResume, [this] { cmdResume->setEnabled(true); });
}

void FrmDataBackUp::useHalf(bool backup)
{
    SetControlsEnabled({{cmdShowOpen, backup}, {cmdBackUp, backup}, {txtResumePath, !backup}, {cmdRShowOpen, !backup},
                        {cmdResume, !backup}});
}

// A cancelled dialog leaves the text box as it was. A chosen path makes the start button usable
// again after a failure, so the user can try another place without reopening the window.
void FrmDataBackUp::showSaveDialog()
{
    const QString path = ChooseFile({FileDialogRequest::Save, windowTitle(), GetMyDocumentsPath(), kFilter});
    if (path.isEmpty())
        return;
    txtBackUpPath->setText(path);
    cmdBackUp->setEnabled(true);
    cmdBackUp->setFocus();
}

void FrmDataBackUp::showOpenDialog()
{
    const QString path = ChooseFile({FileDialogRequest::Open, windowTitle(), GetMyDocumentsPath(), kFilter});
    if (path.isEmpty())
        return;
    txtResumePath->setText(path);
    cmdResume->setEnabled(true);
    cmdResume->setFocus();
}

void FrmDataBackUp::startBackup()
{
    cmdBackUp->setEnabled(false);
    QString path = txtBackUpPath->text().trimmed();
    if (path.isEmpty()) {
        MsgBox(QStringLiteral("备份路径不能为空！"), kBackupTitle, MsgIcon::Warning);
        cmdBackUp->setEnabled(true);
        cmdShowOpen->setFocus();
        return;
    }
    if (!path.endsWith(QLatin1String(".mdb")))
        path += QLatin1String(".mdb");
    const bool replace = QFileInfo::exists(path);
    if (replace && MsgBox(QStringLiteral("该文件已存在，覆盖原文件吗？"), windowTitle(), MsgIcon::Question,
                          MsgButtons::YesNo, MsgDefault::Second) != MsgResult::Yes) {
        cmdBackUp->setEnabled(true);
        cmdShowOpen->setFocus();  // the user is to choose another name
        return;
    }
    try {
        WriteBackup(path, replace);
    } catch (const std::exception &e) {
        const QString what = QStringLiteral("不能写入备份文件 %1。").arg(QDir::toNativeSeparators(path));
        MsgBox(QStringLiteral("数据备份出错！出错原因是") + failureText(e, what), kBackupTitle, MsgIcon::Critical);
        cmdShowOpen->setFocus();  // the button waits for another path
        return;
    }
    MsgBox(QStringLiteral("数据备份成功！"), kBackupTitle, MsgIcon::Information);
    cmdBackUp->setEnabled(true);
    cmdBackUp->setFocus();
}

void FrmDataBackUp::startRestore()
{
    const QString path = txtResumePath->text().trimmed();
    cmdResume->setEnabled(false);
    if (!restoreAllowed(path)) {
        cmdResume->setEnabled(true);
        cmdRShowOpen->setFocus();
        return;
    }
    // A backup that cannot be read or comes from the other edition keeps the button disabled until
    // another file is chosen.
    if (!editionMatches(path)) {
        cmdRShowOpen->setFocus();
        return;
    }
    try {
        RestoreBackup(path);
    } catch (const std::exception &e) {
        const QString what = QStringLiteral("不能从文件 %1 恢复数据。").arg(QDir::toNativeSeparators(path));
        MsgBox(QStringLiteral("数据恢复出错！出错原因是") + failureText(e, what), kRestoreTitle, MsgIcon::Critical);
        cmdResume->setEnabled(true);
        cmdRShowOpen->setFocus();
        return;
    }
    MsgBox(QStringLiteral("数据恢复成功！程序需要重新启动，请重新启动系统！"), kRestoreTitle, MsgIcon::Information);
    cmdResume->setEnabled(true);
    emit programEndRequested();
}

// The checks of the typed path and the user's confirmation.
bool FrmDataBackUp::restoreAllowed(const QString &path)
{
    if (path.isEmpty()) {
        MsgBox(QStringLiteral("请选择您所要恢复的数据库文件！"), kRestoreTitle, MsgIcon::Warning);
        return false;
    }
    if (!path.endsWith(QLatin1String("mdb"))) {
        MsgBox(QStringLiteral("恢复文件的后缀名不符合要求，请更改！"));
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        MsgBox(QStringLiteral("您所选择的数据库文件不存在！"), kRestoreTitle, MsgIcon::Warning);
        return false;
    }
    return MsgBox(QStringLiteral("您确定进行数据恢复操作吗？"), windowTitle(), MsgIcon::Question, MsgButtons::YesNo,
                  MsgDefault::Second) == MsgResult::Yes;
}

bool FrmDataBackUp::editionMatches(const QString &path)
{
    const std::optional<bool> unitEdition = CheckBackupEdition(path);
    if (!unitEdition)
        return false;
    if (gintEdition == 1 && !*unitEdition) {
        MsgBox(QStringLiteral("您所要恢复的文件为个人版的备份文件，请您选用个人版恢复。"), QStringLiteral("注意"),
               MsgIcon::Warning);
        return false;
    }
    if (gintEdition != 1 && *unitEdition) {
        MsgBox(QStringLiteral("您所要恢复的文件为单位版的备份文件，请您选用单位版恢复。"), QStringLiteral("注意"),
               MsgIcon::Warning);
        return false;
    }
    return true;
}

std::optional<bool> FrmDataBackUp::CheckBackupEdition(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        MsgBox(QStringLiteral("数据库文件 %1 不存在！").arg(path), kConnectTitle, MsgIcon::Information);
        return std::nullopt;
    }
    try {
        return ReadBackupEdition(path);
    } catch (const std::exception &e) {
        const QString what = QStringLiteral("文件 %1 不是本系统可以恢复的数据库文件，数据没有恢复。").arg(QDir::toNativeSeparators(path));
        MsgBox(failureText(e, what), kConnectTitle, MsgIcon::Critical);
        return std::nullopt;
    }
}
