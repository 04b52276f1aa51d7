#include "exchange/frmDataEmport.h"

#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "exchange/ModPersonDataEmpOrImp.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kPersonsTitle = QStringLiteral("选择人员");

QString personListStatement(const Collection &persons)
{
    QString sql = QStringLiteral(
        "Select A01.A01098,A01.A00,A01.A0101,A01.A0107,GB22611_A0104.dmcpt as A0104,ZB08_A01006.dmcpt as A01006,"
        "B01_Dept.dmCpt as dept From (((A01 LEFT JOIN GB22611 GB22611_A0104 ON A01.A0104 = GB22611_A0104.dmcod) "
        "LEFT JOIN ZB08 ZB08_A01006 ON A01.A01006 = ZB08_A01006.dmcod) "
        "LEFT JOIN B01 B01_Dept ON A01.A01B00 = B01_Dept.dmcod)");
    if (!persons.isEmpty())
        sql += QStringLiteral(" where A01.A00 in ") + CollectionToSqlList(persons);
    return sql + QStringLiteral(" Order by A01.A01098");
}

QLabel *stepLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

frmDataEmport::frmDataEmport(QWidget *parent)
    : frmDataWizard(QStringLiteral("数据导出向导 - "),
                    {QStringLiteral("简介"), QStringLiteral("选择人员"), QStringLiteral("指定导出人员要保存的文件名"),
                     QStringLiteral("数据选择完毕，请导出！")},
                    QStringLiteral("所以当前人员不能被导出！"), parent)
{
    setObjectName(QStringLiteral("frmDataEmport"));
    stepFrame(0)->layout()->addWidget(
        stepLabel(QStringLiteral("lblStep(0)"), QStringLiteral("请点击下一步，进入人员选择界面。"), stepFrame(0)));
    stepFrame(1)->layout()->addWidget(personPanel());
    buildFileFrame();
    stepFrame(3)->layout()->addWidget(
        stepLabel(QStringLiteral("lblStep(3)"), QStringLiteral("数据选择已完毕，请导出数据。"), stepFrame(3)));
    for (int i : {0, 2, 3})
        qobject_cast<QVBoxLayout *>(stepFrame(i)->layout())->addStretch();
}

void frmDataEmport::buildFileFrame()
{
    QGroupBox *frame = stepFrame(2);
    m_txtFileDir = new QLineEdit(frame);
    m_txtFileDir->setObjectName(QStringLiteral("txtFileDir"));
    m_cmdBrowse = new QPushButton(QStringLiteral("浏览(&B)"), frame);
    m_cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    m_cmdBrowse->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(m_txtFileDir, 1);
    row->addWidget(m_cmdBrowse);
    frame->layout()->addWidget(
        stepLabel(QStringLiteral("lblDataDesc(2)"), QStringLiteral("请输入或选择要保存的文件名（包括完整的路径）"), frame));
    qobject_cast<QVBoxLayout *>(frame->layout())->addLayout(row);
    // Failures while browsing change nothing and are not reported.
    connect(m_cmdBrowse, &QPushButton::clicked, this, [this] {
        try {
            browse();
        } catch (const std::exception &) {
        }
    });
}

void frmDataEmport::loadWindow()
{
    Occurerror = false;
    Recordset rs = gcnnDatabase.openRecordset(personListStatement(PersonCollection));
    fillPersonList(rs);
    selectAllPersons();
    SetStep(0);
}

void frmDataEmport::nextStep()
{
    switch (currentStep()) {
    case 0: SetStep(1); break;
    case 1: leavePersonStep(); break;
    case 2:
        if (ValidateFileName())
            SetStep(3);
        break;
    default: break;
    }
}

void frmDataEmport::leavePersonStep()
{
    rebuildPersonCollection();
    bool allowed = !PersonCollection.isEmpty();
    if (!allowed) {
        MsgBox(QStringLiteral("请选择要导出的人员"), kPersonsTitle, MsgIcon::Information);
    } else if (const QString names = FindPersonsWithoutCategory(PersonCollection); !names.isEmpty()) {
        MsgBox(QStringLiteral("人员 %1 “专家类别信息集”尚未填写，不允许上报。").arg(names), kPersonsTitle,
               MsgIcon::Information);
        allowed = false;
    }
    if (m_txtFileDir->text().trimmed().isEmpty())
        m_txtFileDir->setText(DefaultPackageName());
    if (allowed)
        SetStep(2);
}

QString frmDataEmport::FindPersonsWithoutCategory(const Collection &persons)
{
    const QString list = CollectionToSqlList(persons).mid(1).chopped(1);
    try {
        QStringList names;
        for (Recordset rs = gcnnDatabase.openRecordset(
                 QStringLiteral("SELECT A0101 FROM A01 left join A24 on A24.A00 = A01.A00 WHERE A24.A00 IS NULL "
                                "AND A01.A00 IN(%1)")
                     .arg(list));
             !rs.eof(); rs.moveNext())
            names << ValueToText(rs.value(0), 0);
        return names.join(QLatin1Char(','));
    } catch (const DbError &e) {
        MsgBox(e.description(), windowTitle(), MsgIcon::Critical);
        return QString();
    }
}

QString frmDataEmport::DefaultPackageName() const
{
    QString name = gstrUnitName;
    if (name.isEmpty())
        name = gintEdition == 1 ? QStringLiteral("推选单位名称") : QStringLiteral("自荐人姓名");
    return GetMyDocumentsPath() + QDir::separator() + name + QStringLiteral(".arj");
}

void frmDataEmport::refuseFileName(const QString &text, bool clear)
{
    MsgBox(text, windowTitle(), MsgIcon::Information);
    if (clear)
        m_txtFileDir->clear();
    m_cmdBrowse->setFocus();
}

bool frmDataEmport::ValidateFileName()
{
    if (m_txtFileDir->text().isEmpty()) {
        refuseFileName(QStringLiteral("请指定导出的文件需存放的地方！"), false);
        return false;
    }
    QString folder, name, extension;
    if (!SplitFilePath(m_txtFileDir->text().trimmed(), folder, name, extension)) {
        refuseFileName(QStringLiteral("指定导出的文件名或路径不合法！"), false);
        return false;
    }
    if (folder.isEmpty() || !IsFolderExist(folder)) {
        refuseFileName(QStringLiteral("请指定一个存在的文件夹!"), true);
        return false;
    }
    if (!IsPlainFileName(name)) {
        refuseFileName(QStringLiteral("请输入合法的文件名!"), true);
        return false;
    }
    if (QStringLiteral(".") + extension.toUpper() != QLatin1String(".ARJ")) {
        refuseFileName(QStringLiteral("请输入合法的文件扩展名！"), true);
        return false;
    }
    return true;
}

void frmDataEmport::browse()
{
    QString folder, name, extension;
    SplitFilePath(m_txtFileDir->text().trimmed(), folder, name, extension);
    if (name.isEmpty())
        name = gstrUnitName.isEmpty() ? QStringLiteral("推荐单位") : gstrUnitName;
    const QString start = IsFolderExist(folder) ? QDir(folder).filePath(name) : name;
    const QString chosen =
        ChooseFile({FileDialogRequest::Save, QStringLiteral("保存"), start, QStringLiteral("推荐单位(*.arj)")});
    if (chosen.isEmpty())
        return;
    // The existing file is replaced only by a complete new package, when "完成" has written it;
    // deleting it here would lose it if the export were then abandoned or failed.
    if (IsFileExist(chosen))
        MsgBox(QStringLiteral("是否覆盖现有文件"), QStringLiteral("提示"), MsgIcon::Question, MsgButtons::YesNo);
    m_txtFileDir->setText(chosen);
}

void frmDataEmport::finish()
{
    rebuildPersonCollection();
    // The path checked when leaving the file step: surrounding blanks would name another file.
    FilePath = m_txtFileDir->text().trimmed();
    bool written = false;
    {
        const WaitCursor wait;
        written = WritePackage(FilePath, PersonCollection);
    }
    if (!written)
        return;
    MsgBox(QStringLiteral("信息导出成功！"), QStringLiteral("数据导出"), MsgIcon::Information);
    close();
}
