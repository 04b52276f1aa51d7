#include "exchange/ModPersonDataEmpOrImp.h"

#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "data/Database.h"
#include "data/UnitCode.h"
#include "exchange/Archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kExportTitle = QStringLiteral("数据上报");
const QString kPackageTitle = QStringLiteral("数据导入");

QString personListStatement(const QString &idList)
{
    return QStringLiteral(
               "Select A01.A01098,A01.A00,A01.A0101,format(A01.A0107,'yyyy-mm-dd') as A0107,"
               "GB22611_A0104.dmcpt as A0104,ZB08_A01006.dmcpt as A01006,B01_Dept.dmCpt as dept From "
               "(((A01 LEFT JOIN GB22611 GB22611_A0104 ON A01.A0104 = GB22611_A0104.dmcod) "
               "LEFT JOIN ZB08 ZB08_A01006 ON A01.A01006 = ZB08_A01006.dmcod) "
               "LEFT JOIN B01 B01_Dept ON A01.A01B00 = B01_Dept.dmcod) where A01.A00 in %1 Order by A01.A01098")
        .arg(idList);
}

QString ownUnitStatement()
{
    return QStringLiteral("Select Dmcod,DmCpt,DmLevCod From B01 where Dmcod = '%1'").arg(sqlEscape(gstrUnitCode));
}

const QString kUnitStatement = QStringLiteral("select * from B01 order by len(DmLevCod),DmLevCod");

// The table name becomes part of a statement and a file name, so only plain identifiers pass.
void requirePlainTableName(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw DbError(QStringLiteral("人员信息集名称“%1”不是有效的表名！").arg(name));
}

QString memberStatement(const InfoTableEntry &entry, const QString &idList)
{
    if (entry.tableName.toUpper() == QLatin1String("B01"))
        return kUnitStatement;
    requirePlainTableName(entry.tableName);
    QString sql = QStringLiteral("select * from %1 where A00 in %2").arg(entry.tableName, idList);
    if (entry.orderKind == 1)
        sql += QStringLiteral(" order by A00,") + entry.tableName + QStringLiteral("99");
    else if (entry.tableName == QLatin1String("A01"))
        sql += QStringLiteral(" order by A01098");
    else
        sql += QStringLiteral(" order by A00");
    return sql;
}

void saveStatement(const QString &sql, const QString &path)
{
    gcnnDatabase.openRecordset(sql).save(path);
}

// Refuses a package path inside a folder that is emptied or removed around it: the file would be lost.
void requireOutside(const QString &packagePath, const QString &folder)
{
    const QString inside = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
    if (QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath()).startsWith(inside))
        throw DbError(QStringLiteral("数据包 %1 不能放在临时文件夹 %2 中！")
                          .arg(QDir::toNativeSeparators(packagePath), QDir::toNativeSeparators(folder)));
}

void recreateFolder(const QString &folder)
{
    if (IsFolderExist(folder) && !DeleteFolder(folder))
        throw DbError(QStringLiteral("不能删除文件夹 %1！").arg(QDir::toNativeSeparators(folder)));
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("不能建立文件夹 %1！").arg(QDir::toNativeSeparators(folder)));
}

bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Copies the photos of the chosen persons that have one; identifiers that are no bare file name are skipped.
void copyPhotos(const Collection &persons, const QString &folder)
{
    for (const QString &id : persons) {
        if (!isBareFileName(id))
            continue;
        const QString name = id + QStringLiteral(".jpg");
        const QString photo = QDir(gstrPhotoPath).filePath(name);
        if (!IsFileExist(photo))
            continue;
        const QString copy = QDir(folder).filePath(name);
        QFile::remove(copy);
        if (!QFile::copy(photo, copy))
            throw DbError(QStringLiteral("不能复制照片 %1！").arg(QDir::toNativeSeparators(photo)));
    }
}

// Saves every member into `folder`; false (after telling the user) when there is nothing to send.
bool assembleMembers(const QString &folder, const Collection &persons)
{
    InfoTableList tables;
    if (!LoadInfoTables(tables))
        return false;
    const QDir dir(folder);
    const QString idList = CollectionToSqlList(persons);
    saveStatement(personListStatement(idList), dir.filePath(QStringLiteral("PersonLst.xml")));

    Recordset ownUnit = gcnnDatabase.openRecordset(ownUnitStatement());
    if (ownUnit.eof() && gintEdition == 1) {
        MsgBox(QStringLiteral("系统没有设置推选单位，不能上报！"), kExportTitle, MsgIcon::Information);
        return false;
    }
    ownUnit.save(dir.filePath(QStringLiteral("UnitCod.xml")));

    for (const InfoTableEntry &entry : tables)
        saveStatement(memberStatement(entry, idList), dir.filePath(entry.tableName + QStringLiteral(".xml")));
    saveStatement(QStringLiteral("select * from Version"), dir.filePath(QStringLiteral("Version.xml")));
    copyPhotos(persons, folder);
    return true;
}

void packFolder(const QString &folder, const QString &targetPath)
{
    ArchivePacker packer;
    packer.clearFiles();
    packer.addFolderFiles(folder);
    packer.setArchivePath(targetPath);
    packer.pack();
}

QString missingMemberMessage(const QString &path)
{
    return QStringLiteral("数据包中文件 %1 不存在！").arg(QDir::toNativeSeparators(path));
}

const QString kPersonMergeTitle = QStringLiteral("人员信息导入");
const QString kUnitMergeTitle = QStringLiteral("单位信息导入");

bool folderHasFiles(const QString &folder)
{
    return !QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty();
}

QString memberPath(const QString &folder, const QString &tableName)
{
    return QDir(folder).filePath(tableName + QStringLiteral(".xml"));
}

// A received level code moved under `target`: the sender's top level ("001") becomes the target.
QString graftedLevCod(const QString &target, const QString &packageLevCod)
{
    return packageLevCod.isEmpty() ? target : target + packageLevCod.mid(3);
}

bool allMembersPresent(const QString &folder, const InfoTableList &tables)
{
    for (const InfoTableEntry &entry : tables) {
        if (entry.tableName.toUpper() != QLatin1String("B01"))
            requirePlainTableName(entry.tableName);
        if (!IsFileExist(memberPath(folder, entry.tableName))) {
            MsgBox(QStringLiteral("系统需要的人员信息文件“%1.xml”不存在,无法导入!").arg(entry.tableName),
                   kPersonMergeTitle, MsgIcon::Critical);
            return false;
        }
    }
    return true;
}

// The unit code a received person gets: its package unit moved under the target.
QString rewrittenPersonUnit(const QVariant &packageCode, const QString &folder, const QString &target)
{
    const QString code = ValueToText(packageCode, 0).trimmed();
    const QString levCod = graftedLevCod(target, PackageLevCod(code, memberPath(folder, QStringLiteral("B01"))));
    if (levCod.size() > kUnitCodeLength)
        throw DbError(QStringLiteral("要导入的人员单位编码 %1 超出系统规定的长度，不能导入！").arg(levCod));
    return PadUnitCode(levCod);
}

// Adds the chosen persons' rows of one member; false when the member is no readable recordset.
bool mergePersonTable(const QString &folder, const QString &table, const Collection &persons,
                      const QString &target, qlonglong &orderNo)
{
    Recordset member;
    try {
        member = Recordset::openFile(memberPath(folder, table));
    } catch (const DbError &) {
        MsgBox(QStringLiteral("上报文件”%1.xml“无法打开，请确认是否为合法的数据文件或该文件已被破坏").arg(table),
               kPersonMergeTitle, MsgIcon::Critical);
        return false;
    }
    if (member.eof())
        return true;
    Recordset rows = gcnnDatabase.openRecordset(
        QStringLiteral("select * from %1 where A00 in %2").arg(table, CollectionToSqlList(persons)), CursorKind::Updatable);
    for (; !member.eof(); member.moveNext()) {
        if (!IsInCollection(member.value(QStringLiteral("A00")).toString(), persons))
            continue;
        rows.addNew();
        for (int i = 0; i < member.fieldCount(); ++i) {
            const QString name = member.field(i).name;
            if (name.toUpper() == QLatin1String("A01098"))
                rows.setValue(name, orderNo++);
            else if (name.toUpper() == QLatin1String("A01B00"))
                rows.setValue(name, rewrittenPersonUnit(member.value(i), folder, target));
            else
                rows.setValue(name, member.value(i));
        }
        rows.update();
    }
    return true;
}

bool targetUnitExists(const QString &target)
{
    return !gcnnDatabase
                .openRecordset(QStringLiteral("select DmCod from B01 where DmLevCod = '%1'").arg(sqlEscape(target)))
                .eof();
}

} // namespace

bool LoadInfoTables(InfoTableList &list)
{
    Recordset rs = gcnnDatabase.openRecordset(
        QStringLiteral("select TblName,TblDesc,Property,OtherProp from S_InfoTable order by TblName"));
    if (rs.eof()) {
        MsgBox(QStringLiteral("系统没有设置人员信息集！"), QStringLiteral("人员信息导入导出"), MsgIcon::Warning);
        return false;
    }
    for (; !rs.eof(); rs.moveNext()) {
        const QString name = rs.value(QStringLiteral("TblName")).toString().trimmed();
        if (name.isEmpty())
            continue;
        const QVariant property = rs.value(QStringLiteral("Property"));
        const int orderKind = property.isNull() || property.toBool() ? 0 : 1;
        list << InfoTableEntry{name, rs.value(QStringLiteral("TblDesc")).toString(), orderKind};
    }
    list << InfoTableEntry{QStringLiteral("B01"), QStringLiteral("单位推选表"), 0};
    return true;
}

bool WritePackage(const QString &targetPath, const Collection &persons)
{
    const QString outTemp = ProgramPath(QStringLiteral("outTemp"));
    bool written = false;
    QString failure;
    try {
        requireOutside(targetPath, outTemp);
        recreateFolder(outTemp);
        if (assembleMembers(outTemp, persons)) {
            packFolder(outTemp, targetPath);
            written = true;
        }
    } catch (const DbError &e) {
        failure = e.description();
    }
    if (IsFolderExist(outTemp))
        DeleteFolder(outTemp);
    if (!failure.isEmpty())
        MsgBox(failure, kExportTitle, MsgIcon::Critical);
    return written;
}

bool UnpackToFolder(const QString &packagePath, const QString &folder, const QString &title)
{
    try {
        requireOutside(packagePath, folder);
        recreateFolder(folder);
        ArchiveUnpacker unpacker;
        unpacker.setArchivePath(packagePath);
        unpacker.setTargetFolder(folder);
        unpacker.unpack();
        return true;
    } catch (const DbError &e) {
        MsgBox(e.description(), title, MsgIcon::Critical);
        return false;
    }
}

bool CheckPackageVersion(const QString &folder, const QString &title)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Version.xml"));
    if (!IsFileExist(path)) {
        MsgBox(missingMemberMessage(path), kPackageTitle, MsgIcon::Information);
        return false;
    }
    try {
        const Recordset rs = Recordset::openFile(path);
        if (rs.eof())
            return false;
        return rs.value(QStringLiteral("VerValue")).toString() == QLatin1String("EF");
    } catch (const DbError &e) {
        MsgBox(e.description(), title, MsgIcon::Critical);
        return false;
    }
}

QString PackageLevCod(const QString &unitCode, const QString &b01XmlPath)
{
    if (!IsFileExist(b01XmlPath)) {
        MsgBox(missingMemberMessage(b01XmlPath), kPackageTitle, MsgIcon::Information);
        return QString();
    }
    for (Recordset rs = Recordset::openFile(b01XmlPath); !rs.eof(); rs.moveNext())
        if (rs.value(QStringLiteral("DmCod")).toString() == unitCode)
            return rs.value(QStringLiteral("DmLevCod")).toString().trimmed();
    return QString();
}

qlonglong NextPersonOrderNo()
{
    const Recordset rs = gcnnDatabase.execute(QStringLiteral("select max(A01098) from A01"));
    return qlonglong(ValueToText(rs.value(0), 1).toDouble()) + 1;
}

bool MergePersons(const QString &folder, const Collection &persons, const QString &targetLevCod)
{
    InfoTableList tables;
    if (!LoadInfoTables(tables))
        return false;
    if (!folderHasFiles(folder) || !allMembersPresent(folder, tables))
        return false;
    // The database removes the persons' rows of every other set with their A01 rows.
    gcnnDatabase.execute(QStringLiteral("delete from A01 where A00 in %1").arg(CollectionToSqlList(persons)));
    qlonglong orderNo = NextPersonOrderNo();
    for (const InfoTableEntry &entry : tables) {
        if (entry.tableName == QLatin1String("B01"))
            continue;
        if (!mergePersonTable(folder, entry.tableName, persons, targetLevCod, orderNo))
            return false;
    }
    return true;
}

bool ImportPhotos(const QString &folder, const Collection &persons)
{
    if (!IsFolderExist(gstrPhotoPath))
        return true;
    for (const QString &id : persons) {
        // The identifiers come from the package: one that is no bare name could reach outside the folders.
        if (!isBareFileName(id))
            continue;
        const QString name = id + QStringLiteral(".jpg");
        const QString source = QDir(folder).filePath(name);
        if (!IsFileExist(source))
            continue;
        const QString target = QDir(gstrPhotoPath).filePath(name);
        if ((QFileInfo::exists(target) && !QFile::remove(target)) || !QFile::copy(source, target)) {
            MsgBox(QStringLiteral("不能复制照片 %1！").arg(QDir::toNativeSeparators(source)),
                   QStringLiteral("人员照片导入"), MsgIcon::Warning);
            return false;
        }
    }
    return true;
}

bool MergeUnits(const QString &folder, const QString &targetLevCod)
{
    if (!folderHasFiles(folder))
        return false;
    const QString path = memberPath(folder, QStringLiteral("B01"));
    if (!IsFileExist(path)) {
        MsgBox(QStringLiteral("系统需要的人员信息文件 B01.xml.xml 不存在,无法导入!"), kUnitMergeTitle, MsgIcon::Critical);
        return false;
    }
    Recordset member;
    try {
        member = Recordset::openFile(path);
    } catch (const DbError &) {
        MsgBox(QStringLiteral("上报文件 B01.xml 无法打开，请确认是否为合法的数据文件或该文件已被破坏"), kUnitMergeTitle,
               MsgIcon::Critical);
        return false;
    }
    if (member.eof()) {
        // The received persons were placed on the target unit: it must exist to hold them.
        if (targetUnitExists(targetLevCod))
            return true;
        MsgBox(QStringLiteral("数据包中没有单位信息，本库中也没有编码为 %1 的单位，数据不能导入！").arg(targetLevCod),
               kUnitMergeTitle, MsgIcon::Critical);
        return false;
    }
    Recordset units = gcnnDatabase.openRecordset(QStringLiteral("select * from B01 where DmCod = ''"), CursorKind::Updatable);
    for (; !member.eof(); member.moveNext()) {
        const QString levCod = graftedLevCod(targetLevCod, member.value(QStringLiteral("DmLevCod")).toString().trimmed());
        if (levCod.size() > kUnitCodeLength)
            continue;
        const QString code = PadUnitCode(levCod);
        gcnnDatabase.execute(QStringLiteral("delete from B01 where DmCod = '%1'").arg(sqlEscape(code)));
        units.addNew();
        for (int i = 0; i < member.fieldCount(); ++i) {
            const QString name = member.field(i).name;
            if (name.toUpper() == QLatin1String("DMCOD"))
                units.setValue(name, code);
            else if (name.toUpper() == QLatin1String("DMLEVCOD"))
                units.setValue(name, levCod);
            else
                units.setValue(name, member.value(i));
        }
        units.update();
    }
    return true;
}

bool MergePackage(const QString &folder, const Collection &persons, const QString &targetLevCod)
{
    {
        Transaction transaction(gcnnDatabase);
        if (!MergePersons(folder, persons, targetLevCod) || !MergeUnits(folder, targetLevCod))
            return false;
        transaction.commit();
    }
    return ImportPhotos(folder, persons);
}
