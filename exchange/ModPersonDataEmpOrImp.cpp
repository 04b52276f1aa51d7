#include "exchange/ModPersonDataEmpOrImp.h"

#include "app/Log.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "data/Database.h"
#include "data/UnitCode.h"
#include "data/Schema.h"
#include "exchange/Archive.h"
#include "exchange/DatabaseBackup.h"
#include "exchange/InterruptedWork.h"
#include "exchange/PackageValues.h"
#include "exchange/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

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

// The export's and the import's working folders lie in the program folder, which a failed write names.
[[noreturn]] void failInProgramFolder(const QString &place, const QString &detail, int error)
{
    throw DbError(WriteFailureMessage(
        QStringLiteral("不能写入程序文件夹 %1").arg(QDir::toNativeSeparators(ProgramFolder())), place, detail, error));
}

// A member that cannot be written is told as the program folder's failure; a value that cannot be
// written at all is the data's, and its own message names the person and the column.
void saveMember(Recordset &rs, const QString &path)
{
    try {
        rs.save(path);
    } catch (const DbError &e) {
        const int error = errno;
        if (!e.description().startsWith(QStringLiteral("不能写入文件")))
            throw;
        failInProgramFolder(path, e.description(), error);
    }
}

void saveStatement(const QString &sql, const QString &path)
{
    Recordset rs = gcnnDatabase.openRecordset(sql);
    saveMember(rs, path);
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
    if (!RemoveWorkingFolder(folder))
        failInProgramFolder(folder, QStringLiteral("DeleteFolder %1").arg(folder), 0);
    if (!QDir().mkpath(folder)) {
        const int error = errno;
        failInProgramFolder(folder, QStringLiteral("mkpath %1").arg(folder), error);
    }
}

const QString kPersonListMember = QStringLiteral("PersonLst.xml");
// Far above what any camera gives, yet a bound: an archive cannot unpack a listed person to gigabytes.
constexpr qint64 kPhotoBytes = qint64(64) << 20;

bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString personLabelInDatabase(const QString &id)
{
    const Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select A0101 from A01 where A00 = '%1'").arg(sqlEscape(id)));
    const QString name = rs.eof() ? QString() : ValueToText(rs.value(0), 0).trimmed();
    return name.isEmpty() ? id : QStringLiteral("%1（%2）").arg(name, id);
}

// Copies the photos of the chosen persons that have one; identifiers that are no bare file name are skipped.
// A photo the import would refuse stops the export, naming the person.
void copyPhotos(const Collection &persons, const QString &folder)
{
    for (const QString &id : persons) {
        if (!isBareFileName(id))
            continue;
        const QString name = id + QStringLiteral(".jpg");
        const QString photo = QDir(gstrPhotoPath).filePath(name);
        if (!IsFileExist(photo))
            continue;
        if (const qint64 size = QFileInfo(photo).size(); size > kPhotoBytes)
            throw DbError(QStringLiteral("人员 %1 的照片 %2 有 %3，大于数据包中一张照片允许的 %4，接收方不能导入。"
                                         "请为该人员换一张较小的照片后再上报。")
                              .arg(personLabelInDatabase(id), QDir::toNativeSeparators(photo), SizeText(size), SizeText(kPhotoBytes)));
        try {
            CopyFileReplacing(photo, QDir(folder).filePath(name), ProgramFolder());
        } catch (const std::exception &e) {
            throw DbError(QString::fromUtf8(e.what()));
        }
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
    saveMember(ownUnit, dir.filePath(QStringLiteral("UnitCod.xml")));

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

constexpr int kSpareMembers = 16;
constexpr qint64 kBaseMemberBytes = qint64(16) << 20;  // units and own unit, whatever the persons
constexpr qint64 kXmlBytesPerPerson = qint64(64) << 10;
constexpr int kMostPersons = 200000;  // far beyond any real package; bounds the person list itself

// The person list alone: at most a member per person and set can precede it.
ArchiveLimits personListLimits()
{
    ArchiveLimits limits;
    limits.maxMemberBytes = qint64(kMostPersons) * 512;
    limits.maxTotalBytes = limits.maxMemberBytes;
    limits.maxMembers = kMostPersons;
    return limits;
}

int listedPersons(const QString &folder)
{
    const QString path = QDir(folder).filePath(kPersonListMember);
    return IsFileExist(path) ? Recordset::openFile(path).recordCount() : 0;
}

// The information sets a package may carry: those of S_InfoTable, at least those of the catalog.
int infoTableCount()
{
    int count = int(personTables().size());
    if (gcnnDatabase.isOpen()) {
        const Recordset rs = gcnnDatabase.execute(QStringLiteral("select count(*) from S_InfoTable"));
        count = qMax(count, rs.eof() ? 0 : rs.value(0).toInt());
    }
    return count;
}

// The members a package is read by, spelt as they are looked up: members spelt in another case
// (A01.XML, VERSION.XML) are unpacked under these names.
QStringList knownMemberNames()
{
    QStringList names{kPersonListMember, QStringLiteral("UnitCod.xml"), QStringLiteral("Version.xml"), QStringLiteral("B01.xml")};
    for (const TableDef &table : personTables())
        names << table.name + QStringLiteral(".xml");
    if (gcnnDatabase.isOpen())
        for (Recordset rs = gcnnDatabase.execute(QStringLiteral("select TblName from S_InfoTable")); !rs.eof(); rs.moveNext())
            names << rs.value(0).toString().trimmed() + QStringLiteral(".xml");
    return names;
}

// The export holds a package to the bounds its import sets, so that it can be imported.
void requireImportable(const QString &folder)
{
    const ArchiveLimits limits = PackageLimits(listedPersons(folder), infoTableCount());
    qint64 total = 0;
    for (const QFileInfo &member : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        total += member.size();
        if (!member.fileName().endsWith(QStringLiteral(".jpg")) && member.size() > limits.maxMemberBytes)
            throw DbError(QStringLiteral("数据包文件 %1 有 %2，大于这样的数据包中一个文件允许的 %3，接收方不能导入。请分几次上报，每次少选一些人员。")
                              .arg(member.fileName(), SizeText(member.size()), SizeText(limits.maxMemberBytes)));
    }
    if (total > limits.maxTotalBytes)
        throw DbError(QStringLiteral("数据包的内容有 %1，多于这样的数据包允许的 %2，接收方不能导入。请分几次上报，每次少选一些人员。")
                          .arg(SizeText(total), SizeText(limits.maxTotalBytes)));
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

// Identifiers compared as the database compares A00 (COLLATE NOCASE: ASCII letters without case).
QString identifierKey(const QString &id)
{
    return NoCaseKey(id);
}

// The package's unit codes with their trimmed level codes, read once; the first row of a code counts.
QHash<QString, QString> packageLevCods(const QString &b01XmlPath)
{
    QHash<QString, QString> levCods;
    for (Recordset rs = OpenReceivedMember(b01XmlPath, {QStringLiteral("DmCod"), QStringLiteral("DmLevCod")}); !rs.eof(); rs.moveNext()) {
        const QString code = rs.value(QStringLiteral("DmCod")).toString();
        if (!levCods.contains(code))
            levCods.insert(code, rs.value(QStringLiteral("DmLevCod")).toString().trimmed());
    }
    return levCods;
}

QString unreadableMemberMessage(const QString &table)
{
    return QStringLiteral("上报文件”%1.xml“无法打开，请确认是否为合法的数据文件或该文件已被破坏").arg(table);
}

struct StatementDeleter {
    void operator()(sqlite3_stmt *st) const { sqlite3_finalize(st); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

void bindReceived(sqlite3_stmt *st, int pos, const QVariant &v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, pos);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: sqlite3_bind_int(st, pos, v.toBool() ? 1 : 0); return;
    case QMetaType::Int:
    case QMetaType::LongLong: sqlite3_bind_int64(st, pos, v.toLongLong()); return;
    case QMetaType::Double: sqlite3_bind_double(st, pos, v.toDouble()); return;
    default: break;
    }
    const QByteArray utf8 = storedText(v).toUtf8();
    sqlite3_bind_text(st, pos, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// A person as a clerk knows him: the name, then the identifier as the package spells it.
struct PersonName {
    QString id;
    QString name;
    QString label() const
    {
        if (id.trimmed().isEmpty())
            return QStringLiteral("%1（没有人员标识 A00）").arg(name.isEmpty() ? QStringLiteral("无姓名") : name);
        return name.isEmpty() ? id : QStringLiteral("%1（%2）").arg(name, id);
    }
};

bool hasUpperAscii(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; });
}

// The codes of the receiving database's code tables, each table read once when first needed.
class CodeTables {
public:
    bool contains(const QString &table, const QString &code)
    {
        auto codes = m_codes.find(table);
        if (codes == m_codes.end())
            codes = m_codes.insert(table, load(table));
        return codes->contains(hasUpperAscii(code) ? identifierKey(code) : code);
    }

private:
    // A code table the receiver lacks holds no code: every received code of it gets reported.
    static QSet<QString> load(const QString &table)
    {
        QSet<QString> codes;
        try {
            requirePlainTableName(table);
            for (Recordset rs = gcnnDatabase.execute(QStringLiteral("select DmCod from %1").arg(table)); !rs.eof(); rs.moveNext())
                codes.insert(identifierKey(storedText(rs.value(0))));
        } catch (const DbError &e) {
            LogFailure(QStringLiteral("导入时无法读取本机代码表 %1").arg(table), e.description());
        }
        return codes;
    }

    QHash<QString, QSet<QString>> m_codes;
};

// Received codes the receiver's code tables lack: reported, not refused, as its tables may be older.
// Each occurrence is counted; only the first ones are written out, so an import full of them stays fast
// and the log stays readable.
class UnknownCodes {
public:
    // `person` is called only for the occurrences that are written out.
    void add(const QString &table, const ColumnDef &column, const QString &code, const std::function<QString()> &person)
    {
        ++m_total;
        const auto key = std::make_pair(&column, code);
        auto distinct = m_distinct.find(key);
        if (distinct == m_distinct.end())
            distinct = m_distinct.insert(key, Distinct{place(table, column, code), 0});
        ++distinct->count;
        if (m_lines.size() < kLoggedLines)
            m_lines << QStringLiteral("人员 %1 %2").arg(person(), distinct->place);
    }

    // True when there is none, or when the user takes the package anyway; the details go to the log.
    bool accepted() const
    {
        if (m_total == 0)
            return true;
        log();
        QString text = QStringLiteral("以下代码不在本机代码表中：\n") + m_lines.mid(0, kShownLines).join(QLatin1Char('\n'));
        if (m_total > kShownLines)
            text += QStringLiteral("\n……另有 %1 处未列出（详见日志文件 %2）").arg(m_total - kShownLines).arg(LogFilePath());
        text += QStringLiteral("\n本机的代码表可能较旧。仍然导入吗？");
        return MsgBox(text, kPersonMergeTitle, MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes;
    }

private:
    struct Distinct {
        QString place;
        int count;
    };

    static QString place(const QString &table, const ColumnDef &column, const QString &code)
    {
        return QStringLiteral("%1.xml 字段 %2（%3）：代码“%4”不在代码表 %5 中").arg(table, column.name, column.caption, code, column.codeTable);
    }

    // Every distinct code with its count, then the first occurrences person by person.
    void log() const
    {
        QStringList detail;
        for (const Distinct &d : m_distinct)
            detail << QStringLiteral("%1，共 %2 处").arg(d.place).arg(d.count);
        detail << m_lines;
        if (m_total > m_lines.size())
            detail << QStringLiteral("其余 %1 处未逐条列出").arg(m_total - m_lines.size());
        LogFailure(QStringLiteral("导入的数据包中有 %1 处代码不在本机代码表中").arg(m_total), detail.join(QLatin1Char('\n')));
    }

    static constexpr int kShownLines = 10;
    static constexpr int kLoggedLines = 1000;
    qint64 m_total = 0;
    QHash<std::pair<const ColumnDef *, QString>, Distinct> m_distinct;
    QStringList m_lines;
};

// One received member: its rows, the catalog's column for each field, and the rows of chosen persons.
struct ReceivedMember {
    QString table;
    Recordset rows;
    QList<int> chosenRows;
    StatementPtr insert;
};

// The merge of the chosen persons, in two phases: everything is read and checked first, so that a
// refusal leaves the database untouched; only then are the persons replaced.
class PersonMerge {
public:
    PersonMerge(const QString &folder, const Collection &persons, const QString &target)
        : m_folder(folder), m_target(target)
    {
        for (const QString &id : persons) {
            m_chosen.insert(identifierKey(id), QString());
            m_names.insert(identifierKey(id), PersonName{id, QString()});
        }
    }

    // Reads and checks every member; false after telling the user what is wrong and where.
    bool prepare(const InfoTableList &tables)
    {
        try {
            m_levCods = packageLevCods(memberPath(m_folder, QStringLiteral("B01")));
        } catch (const DbError &e) {
            return refuse(unreadableMemberMessage(QStringLiteral("B01")) + QLatin1Char('\n') + e.description());
        }
        try {
            readListedNames();
        } catch (const DbError &e) {
            return refuse(unreadableMemberMessage(QStringLiteral("PersonLst")) + QLatin1Char('\n') + e.description());
        }
        if (!everyChosenPersonIdentified())
            return false;
        for (const InfoTableEntry &entry : tables) {
            if (entry.tableName == QLatin1String("B01"))
                continue;
            ReceivedMember member{entry.tableName, Recordset(), {}, nullptr};
            try {
                member.rows = Recordset::openFile(memberPath(m_folder, entry.tableName));
            } catch (const DbError &e) {
                return refuse(unreadableMemberMessage(entry.tableName) + QLatin1Char('\n') + e.description());
            }
            if (!selectChosenRows(member) || !checkValues(member) || !prepareInsert(member))
                return false;
            m_members.push_back(std::move(member));
        }
        return everyPersonHasOneRow() && m_unknownCodes.accepted();
    }

    // Replaces the chosen persons with the received rows; DbError on a failure of the database.
    void apply()
    {
        // The database removes the persons' rows of every other set with their A01 rows.
        gcnnDatabase.execute(QStringLiteral("delete from A01 where A00 in %1").arg(CollectionToSqlList(storedIds())));
        qlonglong orderNo = NextPersonOrderNo();
        for (ReceivedMember &member : m_members)
            insertRows(member, orderNo);
    }

    // The chosen identifiers as the package's A01 rows spell them, that is as they are stored.
    Collection storedIds() const { return m_chosen.values(); }

private:
    // The names the package's person list gives; a person without one is named by his A01 row.
    void readListedNames()
    {
        const QString path = QDir(m_folder).filePath(kPersonListMember);
        if (!IsFileExist(path))
            return;
        for (Recordset rs = OpenReceivedMember(path, {QStringLiteral("A00"), QStringLiteral("A0101")}); !rs.eof(); rs.moveNext())
            nameFrom(rs.value(QStringLiteral("A00")).toString(), rs.value(QStringLiteral("A0101")).toString());
    }

    void nameFrom(const QString &id, const QString &name)
    {
        const auto known = m_names.find(identifierKey(id));
        if (known != m_names.end() && known->name.isEmpty())
            *known = PersonName{id, name.trimmed()};
    }

    QString personLabel(const QString &id) const
    {
        return m_names.value(identifierKey(id), PersonName{id, QString()}).label();
    }

    bool refuse(const QString &message, const QString &detail = QString())
    {
        if (!detail.isEmpty())
            LogFailure(message, detail);
        MsgBox(message, kPersonMergeTitle, MsgIcon::Critical);
        return false;
    }

    // The rows of chosen persons; A01 must hold exactly one row for each of them.
    bool selectChosenRows(ReceivedMember &member)
    {
        const int key = member.rows.fieldIndex(QStringLiteral("A00"));
        if (key < 0)
            return member.rows.recordCount() == 0 || refuse(QStringLiteral("数据包文件 %1.xml 中没有人员标识字段 A00，该数据包不能导入！").arg(member.table));
        const bool personTable = member.table.compare(QLatin1String("A01"), Qt::CaseInsensitive) == 0;
        const int name = member.rows.fieldIndex(QStringLiteral("A0101"));
        for (int row = 0; row < member.rows.recordCount(); ++row) {
            const QString id = member.rows.valueAt(row, key).toString();
            const auto chosen = m_chosen.find(identifierKey(id));
            if (chosen == m_chosen.end())
                continue;
            if (personTable) {
                nameFrom(id, name < 0 ? QString() : member.rows.valueAt(row, name).toString());
                if (!chosen.value().isNull())
                    return refuse(QStringLiteral("数据包文件 A01.xml 中人员 %1 有多条基本情况记录，该数据包不能导入！").arg(personLabel(id)));
                chosen.value() = id;
            }
            member.chosenRows << row;
        }
        return true;
    }

    // A chosen row of the person list without an identifier matches no row of the other members.
    bool everyChosenPersonIdentified()
    {
        for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
            if (it.key().trimmed().isEmpty())
                return refuse(QStringLiteral("数据包文件 PersonLst.xml 中所选人员 %1，不能与其他数据文件中的记录对应，该数据包不能导入！")
                                  .arg(it.value().label()));
        return true;
    }

    bool everyPersonHasOneRow()
    {
        for (auto it = m_chosen.cbegin(); it != m_chosen.cend(); ++it)
            if (it.value().isNull())
                return refuse(QStringLiteral("所选人员 %1 在数据包文件 A01.xml 中没有基本情况记录，该数据包不完整，不能导入！")
                                  .arg(m_names.value(it.key()).label()));
        return true;
    }

    // Every value of the chosen rows against the catalog; numbers written as text become numbers.
    bool checkValues(ReceivedMember &member)
    {
        const TableDef *def = findTable(member.table);
        Recordset &rows = member.rows;
        QList<const ColumnDef *> columns;
        for (int i = 0; i < rows.fieldCount(); ++i) {
            const ColumnDef *column = def ? def->column(rows.field(i).name) : nullptr;
            if (def && !column)
                return refuse(QStringLiteral("数据包文件 %1.xml 中的字段 %2 不是本库 %1 表的字段，该数据包不能导入！")
                                  .arg(member.table, rows.field(i).name));
            columns << column;
        }
        const int key = rows.fieldIndex(QStringLiteral("A00"));
        for (int row : std::as_const(member.chosenRows)) {
            rows.move(row);
            for (int i = 0; i < rows.fieldCount(); ++i) {
                const CheckedValue checked = CheckReceivedValue(columns[i], rows.valueAt(row, i));
                if (!checked.refusal.isEmpty())
                    return refuse(ReceivedValueMessage(member.table + QStringLiteral(".xml"),
                                                       QStringLiteral("人员 %1").arg(personLabel(rows.valueAt(row, key).toString())),
                                                       rows.field(i).name, columns[i], checked.refusal));
                if (checked.value.typeId() != rows.valueAt(row, i).typeId())
                    rows.setValue(i, checked.value);
                checkCode(member.table, rows, row, i, columns[i]);
            }
            if (!rewriteUnit(member.table, rows))
                return false;
            rows.update();
        }
        return true;
    }

    void checkCode(const QString &table, const Recordset &rows, int row, int field, const ColumnDef *column)
    {
        if (!column || column->kind != ColumnKind::Code || column->codeTable.isEmpty())
            return;
        const QVariant value = rows.valueAt(row, field);
        const QString code = value.isNull() ? QString() : storedText(value);
        if (code.isEmpty() || m_codeTables.contains(column->codeTable, code))
            return;
        m_unknownCodes.add(table, *column, code, [&] {
            return personLabel(rows.valueAt(row, rows.fieldIndex(QStringLiteral("A00"))).toString());
        });
    }

    // The unit code a received person gets: its package unit moved under the target.
    bool rewriteUnit(const QString &table, Recordset &rows)
    {
        const int unit = rows.fieldIndex(QStringLiteral("A01B00"));
        if (unit < 0)
            return true;
        const QString code = ValueToText(rows.value(unit), 0).trimmed();
        const QString levCod = graftedLevCod(m_target, m_levCods.value(code));
        if (levCod.size() > kUnitCodeLength)
            return refuse(QStringLiteral("要导入的人员单位编码 %1 超出系统规定的长度，不能导入！（%2.xml）").arg(levCod, table));
        rows.setValue(unit, PadUnitCode(levCod));
        return true;
    }

    // Prepared before anything is deleted: a field the table lacks refuses the package here.
    bool prepareInsert(ReceivedMember &member)
    {
        if (member.chosenRows.isEmpty())
            return true;
        requirePlainTableName(member.table);
        QStringList names, marks;
        for (const FieldInfo &f : member.rows.fields()) {
            names << QuotedName(f.name);
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(member.table, names.join(','), marks.join(','));
        sqlite3_stmt *st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(gcnnDatabase.handle(), utf8.constData(), int(utf8.size()), &st, nullptr) != SQLITE_OK) {
            const QString detail = QString::fromUtf8(sqlite3_errmsg(gcnnDatabase.handle())) + QLatin1Char('\n') + sql;
            sqlite3_finalize(st);
            return refuse(QStringLiteral("数据包文件 %1.xml 的字段与本库的 %1 表不符，该数据包不能导入！").arg(member.table), detail);
        }
        member.insert.reset(st);
        return true;
    }

    void insertRows(ReceivedMember &member, qlonglong &orderNo)
    {
        sqlite3_stmt *st = member.insert.get();
        const Recordset &rows = member.rows;
        const int key = rows.fieldIndex(QStringLiteral("A00"));
        const int order = rows.fieldIndex(QStringLiteral("A01098"));
        for (int row : std::as_const(member.chosenRows)) {
            for (int i = 0; i < rows.fieldCount(); ++i) {
                if (i == key)
                    bindReceived(st, i + 1, m_chosen.value(identifierKey(rows.valueAt(row, i).toString())));
                else if (i == order)
                    bindReceived(st, i + 1, orderNo++);
                else
                    bindReceived(st, i + 1, rows.valueAt(row, i));
            }
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                throw DbError(FailureMessage(
                    QStringLiteral("导入人员 %1 的 %2 信息时数据库出错，导入没有完成，数据库保持原样。")
                        .arg(personLabel(rows.valueAt(row, key).toString()), member.table),
                    QString::fromUtf8(sqlite3_errmsg(gcnnDatabase.handle()))));
        }
    }

    QString m_folder;
    QString m_target;
    QHash<QString, QString> m_chosen;  // identifier key -> A00 as the package's A01 row spells it
    QHash<QString, PersonName> m_names;  // identifier key -> the person as messages name him
    QHash<QString, QString> m_levCods;
    std::vector<ReceivedMember> m_members;
    CodeTables m_codeTables;
    UnknownCodes m_unknownCodes;
};

void refuseUnits(const QString &message)
{
    MsgBox(message, kUnitMergeTitle, MsgIcon::Critical);
}

// Every value of the received units against the catalog, and their codes against the code scheme,
// before any unit is replaced.
bool checkUnitValues(Recordset &member)
{
    const TableDef &def = unitTable();
    for (int i = 0; i < member.fieldCount(); ++i)
        if (!def.column(member.field(i).name)) {
            refuseUnits(QStringLiteral("数据包文件 B01.xml 中的字段 %1 不是本库单位表的字段，该数据包不能导入！").arg(member.field(i).name));
            return false;
        }
    for (member.moveFirst(); !member.eof(); member.moveNext()) {
        for (int i = 0; i < member.fieldCount(); ++i) {
            const CheckedValue checked = CheckReceivedValue(def.column(member.field(i).name), member.value(i));
            if (checked.refusal.isEmpty()) {
                member.setValue(i, checked.value);
                continue;
            }
            refuseUnits(ReceivedValueMessage(QStringLiteral("B01.xml"), QStringLiteral("单位 %1").arg(ReceivedUnitLabel(member)),
                                             member.field(i).name, def.column(member.field(i).name), checked.refusal));
            return false;
        }
        member.update();
    }
    const QString refusal = ReceivedUnitsRefusal(member);
    if (!refusal.isEmpty())
        refuseUnits(refusal);
    return refusal.isEmpty();
}

// Every received unit must keep its place under the target within five levels: none is left out.
bool unitsFitUnder(Recordset &member, const QString &targetLevCod)
{
    for (member.moveFirst(); !member.eof(); member.moveNext()) {
        const QString levCod = graftedLevCod(targetLevCod, member.value(QStringLiteral("DmLevCod")).toString().trimmed());
        if (levCod.size() <= kUnitCodeLength)
            continue;
        refuseUnits(QStringLiteral("数据包文件 B01.xml 中的单位 %1 放到本库单位（级别代码 %2）之下后，级别代码 %3 超过 5 级 15 位，"
                                   "数据不能导入！")
                        .arg(ReceivedUnitLabel(member), targetLevCod, levCod));
        return false;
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

bool RemoveWorkingFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || info.isFile())
        return QFile::remove(folder);
    return !info.exists() || DeleteFolder(folder);
}

QString ExchangeFailureText(const QString &what, const DbError &failure)
{
    const QString text = failure.description();
    return text.contains(QStringLiteral("\n语句：")) ? FailureMessage(what, text) : text;
}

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
            requireImportable(outTemp);
            packFolder(outTemp, targetPath);
            written = true;
        }
    } catch (const DbError &e) {
        failure = ExchangeFailureText(
            QStringLiteral("数据包 %1 没有写成：读取人员信息时数据库出错。").arg(QDir::toNativeSeparators(targetPath)), e);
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
    } catch (const DbError &e) {
        MsgBox(e.description(), title, MsgIcon::Critical);
        return false;
    }
    try {
        recreateFolder(folder);
        ArchiveUnpacker unpacker;
        unpacker.setArchivePath(packagePath);
        unpacker.setTargetFolder(folder);
        unpacker.setKnownNames(knownMemberNames());
        // The person list comes first: what the rest may hold is bounded by how many persons it lists.
        unpacker.setOnlyMember(kPersonListMember);
        unpacker.setLimits(personListLimits());
        unpacker.unpack();
        unpacker.setOnlyMember(QString());
        unpacker.setLimits(PackageLimits(listedPersons(folder), infoTableCount()));
        unpacker.unpack();
        return true;
    } catch (const DbError &e) {
        RemoveWorkingFolder(folder);  // nothing of a refused package stays, not even its person list
        MsgBox(e.description(), title, MsgIcon::Critical);
        return false;
    }
}

ArchiveLimits PackageLimits(int persons, int infoTables)
{
    ArchiveLimits limits;
    // every information set, the unit, person list, own unit and version members, and one photo per person
    limits.maxMembers = infoTables + 5 + persons + kSpareMembers;
    limits.maxMemberBytes = kBaseMemberBytes + qint64(persons) * kXmlBytesPerPerson;
    limits.maxPhotoBytes = kPhotoBytes;
    limits.maxTotalBytes = limits.maxMemberBytes * 2 + qint64(persons) * (kXmlBytesPerPerson + kPhotoBytes);
    return limits;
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
    return packageLevCods(b01XmlPath).value(unitCode);
}

qlonglong NextPersonOrderNo()
{
    const Recordset rs = gcnnDatabase.execute(QStringLiteral("select max(A01098) from A01"));
    return qlonglong(ValueToText(rs.value(0), 1).toDouble()) + 1;
}

bool MergePersons(const QString &folder, const Collection &persons, const QString &targetLevCod, Collection *storedIds)
{
    InfoTableList tables;
    if (!LoadInfoTables(tables))
        return false;
    if (!folderHasFiles(folder) || !allMembersPresent(folder, tables))
        return false;
    PersonMerge merge(folder, persons, targetLevCod);
    if (!merge.prepare(tables))
        return false;
    merge.apply();
    if (storedIds)
        *storedIds = merge.storedIds();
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
    } catch (const DbError &e) {
        refuseUnits(QStringLiteral("上报文件 B01.xml 无法打开，请确认是否为合法的数据文件或该文件已被破坏\n") + e.description());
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
    if (!checkUnitValues(member) || !unitsFitUnder(member, targetLevCod))
        return false;
    Recordset units = gcnnDatabase.openRecordset(QStringLiteral("select * from B01 where DmCod = ''"), CursorKind::Updatable);
    for (member.moveFirst(); !member.eof(); member.moveNext()) {
        const QString levCod = graftedLevCod(targetLevCod, member.value(QStringLiteral("DmLevCod")).toString().trimmed());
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
    // The photos wait beside the photo folder until the merge is committed, so that a failure or a
    // kill leaves database and photos both as they were or both merged (see RecoverInterruptedWork).
    PhotoStaging photos(gstrPhotoPath);
    {
        Transaction transaction(gcnnDatabase);
        Collection stored;
        if (!MergePersons(folder, persons, targetLevCod, &stored) || !MergeUnits(folder, targetLevCod))
            return false;
        photos.stage(folder, stored);
        photos.recordIn(gcnnDatabase);
        transaction.commit();
    }
    return photos.moveIn();
}
