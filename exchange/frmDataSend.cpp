#include "exchange/frmDataSend.h"

#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "exchange/DatabaseBackup.h"
#include "exchange/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <exception>

namespace {

const QString kSendTitle = QStringLiteral("下发文件");
const QString kConnectTitle = QStringLiteral("建立数据库连接");

// A person entry keeps its name apart from its text, so a "-" in the name cannot cut it short, and
// the person's A00, whose own name and birth date as stored decide the copy (not the list's text).
constexpr int kNameRole = Qt::UserRole;
constexpr int kPersonIdRole = Qt::UserRole + 1;

QPushButton *button(QWidget *parent, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Whether two paths name one file, also through links when both exist.
bool isSameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    if (!ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath())
        return true;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

frmDataSend::frmDataSend(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDataSend"));
    setWindowTitle(QStringLiteral("数据下发"));
    // Fixed border, title only: the window closes through its "关闭" button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    auto *unitPage = new QWidget(SSTab1);
    txtUnitQuery = lineEdit(unitPage, "txtUnitQuery");
    QPushButton *cmdUnitQuery = button(unitPage, QStringLiteral("快速查找"), "cmdUnitQuery");
    TVUnitNode = new QTreeWidget(unitPage);
    TVUnitNode->setObjectName(QStringLiteral("TVUnitNode"));
    TVUnitNode->setHeaderHidden(true);
    TVUnitNode->setRootIsDecorated(false);
    auto *unitQuery = new QHBoxLayout;
    unitQuery->addWidget(txtUnitQuery);
    unitQuery->addWidget(cmdUnitQuery);
    auto *unitLayout = new QVBoxLayout(unitPage);
    unitLayout->addLayout(unitQuery);
    unitLayout->addWidget(TVUnitNode);
    SSTab1->addTab(unitPage, QStringLiteral("单位"));

    auto *expertPage = new QWidget(SSTab1);
    txtExpertQuery = lineEdit(expertPage, "txtExpertQuery");
    QPushButton *cmdExpertQuery = button(expertPage, QStringLiteral("快速查找"), "cmdExpertQuery");
    lstPerson = new QListWidget(expertPage);
    lstPerson->setObjectName(QStringLiteral("lstPerson"));
    auto *expertQuery = new QHBoxLayout;
    expertQuery->addWidget(txtExpertQuery);
    expertQuery->addWidget(cmdExpertQuery);
    auto *expertLayout = new QVBoxLayout(expertPage);
    expertLayout->addLayout(expertQuery);
    expertLayout->addWidget(lstPerson);
    SSTab1->addTab(expertPage, QStringLiteral("专家"));

    cmdOk = button(this, QStringLiteral("确定"), "cmdOk");
    QPushButton *cmdClose = button(this, QStringLiteral("关闭"), "cmdClose");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    SSTab1->setFixedSize(TwipsToPixelsX(5400), TwipsToPixelsY(5000));

    connect(cmdUnitQuery, &QPushButton::clicked, this, &frmDataSend::queryUnits);
    connect(cmdExpertQuery, &QPushButton::clicked, this, &frmDataSend::queryExperts);
    connect(txtExpertQuery, &QLineEdit::returnPressed, this, &frmDataSend::queryExperts);
    connect(cmdOk, &QPushButton::clicked, this, &frmDataSend::distribute);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void frmDataSend::loadWindow()
{
    SSTab1->setCurrentIndex(0);
    fillUnitTree(QStringLiteral("select dmcod,dmcpt,dmlevcod from B01 order by dmcod"));
    QString ownUnit;
    for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select dmcod,dmlevcod from B01 order by dmcod"));
         !rs.eof(); rs.moveNext())
        if (rs.value(1).toString().size() == 3)
            ownUnit = rs.value(0).toString();
    Recordset persons = gcnnDatabase.openRecordset(
        QStringLiteral("select A00,A0101,Format(A0107,'yyyy.mm.dd') as A0107 from A01 where A01B00 like '%1%' order by A00")
            .arg(sqlEscape(ownUnit)));
    lstPerson->clear();
    for (; !persons.eof(); persons.moveNext())
        addPerson(persons.value(0).toString(), persons.value(1).toString(), persons.value(2).toString());
}

// Level-2 units only: deeper units go down as part of theirs.
void frmDataSend::fillUnitTree(const QString &sql)
{
    TVUnitNode->clear();
    for (Recordset rs = gcnnDatabase.openRecordset(sql); !rs.eof(); rs.moveNext()) {
        if (rs.value(2).toString().size() != 6)
            continue;
        auto *node = new QTreeWidgetItem(TVUnitNode, {rs.value(1).toString()});
        node->setData(0, kListKeyRole, QStringLiteral("B") + rs.value(0).toString());
    }
}

void frmDataSend::addPerson(const QString &personId, const QString &name, const QString &birthText)
{
    auto *entry = new QListWidgetItem(name + QLatin1Char('-') + birthText, lstPerson);
    entry->setData(kNameRole, name);
    entry->setData(kPersonIdRole, personId);
}

void frmDataSend::queryUnits()
{
    const QString text = txtUnitQuery->text();
    if (text.isEmpty())
        return;
    fillUnitTree(QStringLiteral("select dmcod,dmcpt,dmlevcod from B01 where dmcpt like '%%1%' and len(dmlevcod)=6 "
                                "order by dmcod,len(dmlevcod)")
                     .arg(sqlEscape(text)));
}

// Searches every person of the database, not only those of the own unit.
void frmDataSend::queryExperts()
{
    const QString text = txtExpertQuery->text();
    if (text.isEmpty())
        return;
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select * from A01 where A0101 like '%%1%'").arg(sqlEscape(text.trimmed())));
    lstPerson->clear();
    for (; !rs.eof(); rs.moveNext())
        addPerson(rs.value(QStringLiteral("A00")).toString(), rs.value(QStringLiteral("A0101")).toString(),
                  VariantText(rs.value(QStringLiteral("A0107"))));
}

std::optional<DistributionSubject> frmDataSend::chosenSubject() const
{
    DistributionSubject subject;
    if (SSTab1->currentIndex() == 1) {
        const QListWidgetItem *entry = lstPerson->currentItem();
        if (!entry || !entry->isSelected())
            return std::nullopt;
        subject.kind = DistributionSubject::Expert;
        subject.name = entry->data(kNameRole).toString();
        subject.personId = entry->data(kPersonIdRole).toString();
        return subject;
    }
    const QTreeWidgetItem *node = TVUnitNode->currentItem();
    if (!node || !node->isSelected())
        return std::nullopt;
    subject.kind = DistributionSubject::Unit;
    subject.name = node->text(0);
    // The whole code after the key's "B": a code shorter than 15 characters must not lend it the "B".
    subject.prefix = UnitCodePrefix(ListItemKey(node).mid(1));
    return subject;
}

// The name becomes part of a file and a folder name; a path separator would place them elsewhere.
bool frmDataSend::nameUsableAsFileName(const QString &name)
{
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
        return true;
    MsgBox(QStringLiteral("名称“%1”含有不能用于文件名的字符“/”或“\\”，不能下发。").arg(name), kSendTitle,
           MsgIcon::Warning);
    return false;
}

// The target file, "" when the user cancelled or gave no absolute path.
QString frmDataSend::askTargetPath(const QString &name)
{
    const QString proposed = QDir(GetMyDocumentsPath()).filePath(DistributionFileName(name));
    QString path = ChooseFile({FileDialogRequest::Save, windowTitle(), proposed, QStringLiteral("*.mdb")});
    if (!path.endsWith(QLatin1String(".mdb")))
        path += QLatin1String(".mdb");
    return QDir::isAbsolutePath(path) ? path : QString();
}

// The copy must not land on the live database, nor on the working copy it is made from.
bool frmDataSend::targetUsable(const QString &target, const QString &name)
{
    if (!isSameFile(target, ProgramPath(QStringLiteral("Dravik.mdb"))) &&
        !isSameFile(target, ProgramPath(DistributionFileName(name))))
        return true;
    MsgBox(QStringLiteral("不能把下发文件保存为 %1，该文件由本系统使用。").arg(QDir::toNativeSeparators(target)), kSendTitle,
           MsgIcon::Warning);
    return false;
}

void frmDataSend::distribute()
{
    cmdOk->setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { cmdOk->setEnabled(true); });
    const std::optional<DistributionSubject> subject = chosenSubject();
    if (!subject || !nameUsableAsFileName(subject->name))
        return;
    const QString target = askTargetPath(subject->name);
    if (target.isEmpty() || !targetUsable(target, subject->name))
        return;
    if (QFileInfo::exists(target) && MsgBox(QStringLiteral("该文件已存在，覆盖原文件吗？"), windowTitle(),
                                            MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Second) != MsgResult::Yes)
        return;
    try {
        if (!writeDistribution(*subject, target))
            return;
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), kSendTitle, MsgIcon::Critical);
        return;
    }
    MsgBox(QStringLiteral("下发文件完成！"), kSendTitle, MsgIcon::Information);
}

// The working copy in the program folder is cut on a connection of its own; the live database is
// only read. The target file appears only once it is complete.
bool frmDataSend::writeDistribution(const DistributionSubject &subject, const QString &target)
{
    // A private file of its own (mode 0600, a fresh name): a user's file in the program folder is
    // never overwritten or deleted, and other accounts cannot read the cut data meanwhile.
    QTemporaryFile working(ProgramPath(QStringLiteral(".%1-XXXXXX").arg(DistributionFileName(subject.name))));
    const QString workingFailure =
        QStringLiteral("不能在程序文件夹 %1 中建立下发文件的临时副本").arg(QDir::toNativeSeparators(ProgramFolder()));
    if (!working.open()) {
        const int error = errno;
        throw DbError(WriteFailureMessage(workingFailure, working.fileTemplate(), working.errorString(), error));
    }
    working.close();
    CopyLiveDatabase(gcnnDatabase, working.fileName(), workingFailure);
    Connection copy;
    if (!OpenCopyConnection(copy, QFileInfo(working.fileName()).fileName()))
        return false;
    CutCopy(copy, subject);
    const QStringList persons = PersonIds(copy);
    // Rebuilding the file drops the pages of the deleted rows, so no cut-off data travels with the copy
    // whether or not this SQLite zeroes deleted content by itself.
    copy.execute(QStringLiteral("VACUUM"));
    CopyLiveDatabase(copy, target);
    copy.close();
    CopyPersonPhotos(persons, ProgramPath(QStringLiteral("ExpertPhotos")), DistributionPhotoFolder(target, subject.name));
    return true;
}

bool frmDataSend::OpenCopyConnection(Connection &copy, const QString &fileName)
{
    const QString path = ProgramPath(fileName);
    if (!QFileInfo(path).isFile()) {
        MsgBox(QStringLiteral("数据库文件 %1 不存在或不在应用程序目录下！").arg(fileName), kConnectTitle,
               MsgIcon::Information);
        return false;
    }
    try {
        copy.open(connectionStringFor(path));
    } catch (const DbError &e) {
        MsgBox(e.description(), kConnectTitle, MsgIcon::Critical);
        return false;
    }
    return true;
}
