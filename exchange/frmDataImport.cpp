#include "exchange/frmDataImport.h"

#include "app/FrmMain.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "data/Database.h"
#include "data/UnitCode.h"
#include "exchange/InterruptedWork.h"
#include "exchange/ModPersonDataEmpOrImp.h"
#include "exchange/PackageValues.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

const QString kDataImportTitle = QStringLiteral("数据导入");
const QString kPersonsTitle = QStringLiteral("选择人员");
// The longest level code a unit may have: five levels of three characters.
constexpr int kMaxLevCodLength = 15;
// A matched unit's level code and the sender's together may not exceed this: the sender's own
// level ("001") is replaced by the match, so the grafted codes stay within five levels.
constexpr int kMaxJoinedLength = 18;

QLabel *stepLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout *frameLayout(QGroupBox *frame)
{
    return qobject_cast<QVBoxLayout *>(frame->layout());
}

} // namespace

frmDataImport::frmDataImport(QWidget *parent)
    : frmDataWizard(QStringLiteral("数据导入向导 - "),
                    {QStringLiteral("简介"), QStringLiteral("指定要导入信息所在的路径和文件名"),
                     QStringLiteral("选择人员"), QStringLiteral("完成！")},
                    QStringLiteral("所以当前人员不能被导入！"), parent)
{
    setObjectName(QStringLiteral("frmDataImport"));
    frameLayout(stepFrame(0))->addWidget(stepLabel(QStringLiteral("请点击下一步，进入文件目录选择界面。"), stepFrame(0)));
    buildFileFrame();
    buildPersonFrame();
    frameLayout(stepFrame(3))->addWidget(stepLabel(QStringLiteral("数据选择已完毕，请导入。"), stepFrame(3)));
    for (int i : {0, 1, 3})
        frameLayout(stepFrame(i))->addStretch();
}

// The unpacked package holds persons' data: it does not outlast the wizard.
frmDataImport::~frmDataImport()
{
    removeUnpacked();
}

void frmDataImport::removeUnpacked()
{
    if (!FilePath.isEmpty())
        RemoveWorkingFolder(FilePath);
}

void frmDataImport::buildFileFrame()
{
    QGroupBox *frame = stepFrame(1);
    m_txtFileDir = new QLineEdit(frame);
    m_txtFileDir->setObjectName(QStringLiteral("txtFileDir"));
    m_cmdBrowse = new QPushButton(QStringLiteral("浏览(&B)..."), frame);
    m_cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    m_cmdBrowse->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(m_txtFileDir, 1);
    row->addWidget(m_cmdBrowse);
    frameLayout(frame)->addWidget(stepLabel(QStringLiteral("请输入要导入的文件名（包括完整的路径）"), frame));
    frameLayout(frame)->addLayout(row);
    // Failures while browsing change nothing and are not reported.
    connect(m_cmdBrowse, &QPushButton::clicked, this, [this] {
        try {
            browse();
        } catch (const std::exception &) {
        }
    });
}

void frmDataImport::buildPersonFrame()
{
    QGroupBox *frame = stepFrame(2);
    m_cmbUnitGK = new QComboBox(frame);
    m_cmbUnitGK->setObjectName(QStringLiteral("cmbUnitGK"));
    // The sender's name is put into the text; the user cannot change where the data goes.
    m_cmbUnitGK->setEditable(true);
    m_cmbUnitGK->setEnabled(false);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("推荐单位："), frame));
    row->addWidget(m_cmbUnitGK, 1);
    frameLayout(frame)->addLayout(row);
    frameLayout(frame)->addWidget(personPanel(), 1);
}

void frmDataImport::loadWindow()
{
    Occurerror = false;
    FillComboFromSql(gcnnDatabase, QStringLiteral("select DmLevCod,DmCpt from B01 order by len(DmLevCod),DmLevCod"),
                     m_cmbUnitGK, {QStringLiteral("DmLevCod"), QStringLiteral("DmCpt")});
    SetStep(0);
}

// Activating the window again forgets the last package, so the next step unpacks afresh.
void frmDataImport::changeEvent(QEvent *event)
{
    frmDataWizard::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            connect(sub, &QMdiSubWindow::aboutToActivate, this, &frmDataImport::forgetLastPackage,
                    Qt::UniqueConnection);
}

void frmDataImport::nextStep()
{
    switch (currentStep()) {
    case 0: SetStep(1); break;
    case 1: leaveFileStep(); break;
    case 2: leavePersonStep(); break;
    default: break;
    }
}

void frmDataImport::leaveFileStep()
{
    const QString fileName = m_txtFileDir->text().trimmed();
    if (fileName.isEmpty()) {
        MsgBox(QStringLiteral("请选择上报文件所在的路径和文件名！"), kDataImportTitle, MsgIcon::Information);
        return;
    }
    if (fileName != m_lastPackage) {
        if (!ValidateFileName())
            return;
        // Unpacking empties the folder of the package unpacked last.
        m_lastPackage.clear();
        auto removeRefused = qScopeGuard([this] { removeUnpacked(); });
        if (!unpackPackage(fileName))
            return;
        removeRefused.dismiss();
        selectAllPersons();
        m_lastPackage = fileName;
    }
    SetStep(2);
}

bool frmDataImport::memberPresent(const QString &name)
{
    const QString path = QDir(FilePath).filePath(name);
    if (IsFileExist(path))
        return true;
    MsgBox(QStringLiteral("数据包中文件 %1 不存在！").arg(QDir::toNativeSeparators(path)), kDataImportTitle,
           MsgIcon::Information);
    return false;
}

// A member the wizard reads by field names: DbError naming the member when it is damaged or lacks one.
Recordset frmDataImport::openMember(const QString &name, const QStringList &requiredFields) const
{
    return OpenReceivedMember(QDir(FilePath).filePath(name), requiredFields);
}

// Unpacks into inputTemp and reads the person list, the sender unit and the unit depth.
bool frmDataImport::unpackPackage(const QString &fileName)
{
    FilePath = ProgramPath(QStringLiteral("inputTemp"));
    if (!UnpackToFolder(fileName, FilePath, windowTitle()))
        return false;
    // A damaged version member is told as such, once, rather than as a version that does not fit.
    if (IsFileExist(QDir(FilePath).filePath(QStringLiteral("Version.xml"))))
        openMember(QStringLiteral("Version.xml"), {QStringLiteral("VerValue")});
    if (!CheckPackageVersion(FilePath, windowTitle())) {
        MsgBox(QStringLiteral("您所选择的上报文件和本程序的版本不对应,请核实版本信息！"), QStringLiteral("注意"),
               MsgIcon::Information);
        return false;
    }
    if (!memberPresent(QStringLiteral("PersonLst.xml")))
        return false;
    Recordset persons = openMember(QStringLiteral("PersonLst.xml"),
                                   {QStringLiteral("A00"), QStringLiteral("A0101"), QStringLiteral("A0104"), QStringLiteral("A0107"),
                                    QStringLiteral("Dept"), QStringLiteral("A01006")});
    if (!everyListedPersonIdentified(persons))
        return false;
    fillPersonList(persons);
    return readSenderUnit() && unitDepthAllowed();
}

// A row without an identifier could never be matched with its rows in the other members.
bool frmDataImport::everyListedPersonIdentified(const Recordset &persons)
{
    const int key = persons.fieldIndex(QStringLiteral("A00"));
    const int name = persons.fieldIndex(QStringLiteral("A0101"));
    for (int row = 0; row < persons.recordCount(); ++row) {
        if (!persons.valueAt(row, key).toString().trimmed().isEmpty())
            continue;
        MsgBox(QStringLiteral("数据包文件 PersonLst.xml 的第 %1 行（%2）没有人员标识 A00，该数据包不能导入！")
                   .arg(row + 1)
                   .arg(persons.valueAt(row, name).toString().trimmed()),
               windowTitle(), MsgIcon::Critical);
        return false;
    }
    return true;
}

bool frmDataImport::readSenderUnit()
{
    if (!memberPresent(QStringLiteral("UnitCod.xml")))
        return false;
    const Recordset unit = openMember(QStringLiteral("UnitCod.xml"), {QStringLiteral("DmLevCod"), QStringLiteral("DmCpt")});
    m_senderLevCod = unit.eof() ? QString() : unit.value(QStringLiteral("DmLevCod")).toString().trimmed();
    m_senderName = unit.eof() ? QString() : unit.value(QStringLiteral("DmCpt")).toString().trimmed();
    if (m_senderLevCod.size() == kMaxLevCodLength) {
        MsgBox(QStringLiteral("本系统的推选单位编码设置为5级15位。\n下级报送单位的编码不能大于或等于15位！该上报数据不能导入！"),
               windowTitle(), MsgIcon::Information);
        return false;
    }
    m_cmbUnitGK->setEditText(m_senderName.isEmpty() ? gstrUnitName : m_senderName);
    return true;
}

// The package's units lie under the target, one level deeper: a unit on the fifth level cannot,
// wherever its row stands. Malformed unit codes are refused here already, before any choice.
bool frmDataImport::unitDepthAllowed()
{
    if (!memberPresent(QStringLiteral("B01.xml")))
        return false;
    const Recordset units = openMember(QStringLiteral("B01.xml"), {QStringLiteral("DmCod"), QStringLiteral("DmLevCod")});
    const int levCod = units.fieldIndex(QStringLiteral("DmLevCod"));
    for (int row = 0; row < units.recordCount(); ++row) {
        if (units.valueAt(row, levCod).toString().trimmed().size() < kMaxLevCodLength)
            continue;
        MsgBox(QStringLiteral("系统允许的推选单位编码最高为5级15位。\n该上报数据包中含有5级15位的单位信息，数据不能导入！"),
               windowTitle(), MsgIcon::Information);
        return false;
    }
    const QString refusal = ReceivedUnitsRefusal(units);
    if (!refusal.isEmpty())
        MsgBox(refusal, windowTitle(), MsgIcon::Information);
    return refusal.isEmpty();
}

void frmDataImport::leavePersonStep()
{
    if (m_cmbUnitGK->currentIndex() < 0 && m_cmbUnitGK->currentText().trimmed().isEmpty()) {
        MsgBox(QStringLiteral("请选择导入人员的推荐单位！"), windowTitle(), MsgIcon::Information);
        if (m_cmbUnitGK->isEnabled())
            m_cmbUnitGK->setFocus();
        return;
    }
    rebuildPersonCollection();
    if (PersonCollection.isEmpty()) {
        MsgBox(QStringLiteral("请选择要导入的人员"), kPersonsTitle, MsgIcon::Information);
        return;
    }
    const QString names = FindExistingPersons();
    if (!names.isEmpty()
        && MsgBox(QStringLiteral("人员 %1 在库中已存在,是否覆盖原有人员?").arg(names), kPersonsTitle,
                  MsgIcon::Information, MsgButtons::YesNo)
               == MsgResult::No)
        return;
    SetStep(3);
}

QString frmDataImport::FindExistingPersons()
{
    QStringList names;
    for (Recordset rs = gcnnDatabase.openRecordset(
             QStringLiteral("SELECT A0101 FROM A01 WHERE A01.A00 IN%1").arg(CollectionToSqlList(PersonCollection)));
         !rs.eof(); rs.moveNext())
        names << ValueToText(rs.value(0), 0);
    return names.join(QLatin1Char(','));
}

QString frmDataImport::ResolveTargetLevCod()
{
    const QString name = m_cmbUnitGK->currentText().trimmed().toUpper();
    for (int i = 0; i < m_cmbUnitGK->count(); ++i) {
        const QString entry = m_cmbUnitGK->itemText(i).trimmed();
        const int bar = int(entry.indexOf(QLatin1Char('|')));
        if (bar < 0 || entry.mid(bar + 1).trimmed().toUpper() != name)
            continue;
        const QString levCod = entry.left(bar);
        if (m_senderLevCod.size() + levCod.size() > kMaxJoinedLength) {
            MsgBox(QStringLiteral("要导入的数据编码超出系统规定的长度，不能导入！"), kDataImportTitle, MsgIcon::Information);
            return QString();
        }
        return levCod;
    }
    const QString next = GetNextLevCod(gcnnDatabase, gstrUnitCode);
    if (next.isEmpty())
        explainNoNewLevCod();
    return next;
}

// GetNextLevCod names only the last level itself; the other reasons are told here.
void frmDataImport::explainNoNewLevCod()
{
    const QString own = gstrUnitCode.isEmpty() ? QString() : GetLevCodByCod(gcnnDatabase, gstrUnitCode);
    if (own.size() >= kUnitCodeLength)
        return;
    const QString why = !gstrUnitCode.isEmpty() && own.isEmpty()
                            ? QStringLiteral("本库中没有本单位（编码 %1）的记录").arg(gstrUnitCode)
                            : QStringLiteral("本单位的下级单位编码已经用完");
    MsgBox(QStringLiteral("%1，不能为导入的单位分配新的单位编码，数据不能导入！").arg(why), kDataImportTitle, MsgIcon::Information);
}

void frmDataImport::finish()
{
    rebuildPersonCollection();
    const QString target = ResolveTargetLevCod();
    if (target.isEmpty())
        return;
    bool merged = false;
    try {
        const WaitCursor wait;
        merged = RequireIntactDatabase(kDataImportTitle) && MergePackage(FilePath, PersonCollection, target);
    } catch (const DbError &e) {
        MsgBox(ExchangeFailureText(QStringLiteral("导入时数据库出错，导入没有完成，数据库保持原样。"), e), kDataImportTitle,
               MsgIcon::Critical);
        return;
    }
    if (!merged)
        return;
    if (!RemoveWorkingFolder(FilePath)) {
        MsgBox(QStringLiteral("在删除临时文件的过程中出错！"), kDataImportTitle, MsgIcon::Information);
        return;
    }
    MsgBox(QStringLiteral("信息导入成功！"), kDataImportTitle, MsgIcon::Information);
    if (gfrmMain)
        gfrmMain->PersonDataEdit();
    close();
}

void frmDataImport::refuseFileName(const QString &text, bool clear)
{
    MsgBox(text, windowTitle(), MsgIcon::Information);
    if (clear)
        m_txtFileDir->clear();
    m_cmdBrowse->setFocus();
}

bool frmDataImport::ValidateFileName()
{
    if (m_txtFileDir->text().isEmpty()) {
        refuseFileName(QStringLiteral("请指定需导入的文件名！"), false);
        return false;
    }
    QString folder, name, extension;
    if (!SplitFilePath(m_txtFileDir->text().trimmed(), folder, name, extension)) {
        refuseFileName(QStringLiteral("指定导入的文件名或路径不合法或不存在！"), false);
        return false;
    }
    if (!IsPlainFileName(name)) {
        refuseFileName(QStringLiteral("请输入合法的文件名!"), true);
        return false;
    }
    if (!IsFileExist(m_txtFileDir->text().trimmed())) {
        refuseFileName(QStringLiteral("请指定一个存在的文件名!"), true);
        return false;
    }
    if (QStringLiteral(".") + extension.toUpper() != QLatin1String(".ARJ")) {
        refuseFileName(QStringLiteral("请输入合法的文件扩展名！"), true);
        return false;
    }
    return true;
}

void frmDataImport::browse()
{
    const QString chosen = ChooseFile(
        {FileDialogRequest::Open, QStringLiteral("打开"), GetMyDocumentsPath(), QStringLiteral("归口单位(*.arj)")});
    if (!chosen.isEmpty())
        m_txtFileDir->setText(chosen);
}
