#include "exchange/DataSend.h"

#include "data/Database.h"
#include "exchange/DatabaseBackup.h"
#include "exchange/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

void cutToUnit(Connection &copy, const QString &prefix)
{
    const QString n = QString::number(prefix.size());
    const QString quoted = sqlEscape(prefix);
    // A null code lies in no unit's subtree: its row goes too, not only the rows the comparison is true for.
    copy.execute(QStringLiteral("delete from A01 where A01B00 is null or mid(A01B00,1,%1)<>'%2'").arg(n, quoted));
    copy.execute(QStringLiteral("delete from B01 where dmCod is null or mid(dmCod,1,%1)<>'%2'").arg(n, quoted));
    // The chosen unit's segment (characters 4-6) leaves every code, so the unit takes the own unit's place.
    copy.execute(QStringLiteral("update A01 set A01B00=mid(A01B00,1,3) + mid(A01B00,7,9) + '000'"));
    copy.execute(QStringLiteral("update B01 set DmCod=mid(DmCod,1,3) + mid(DmCod,7,9) + '000'"));
    copy.execute(QStringLiteral("update B01 set DmlevCod=iif(len(DmlevCod)>6,mid(DmlevCod,1,3) + "
                                "mid(DmlevCod,7,len(DmlevCod)-6),mid(DmlevCod,1,3))"));
}

// The expert is every record of the chosen person's name and birth date (one expert may be kept by
// several units), the date compared as the statement formats it whatever form it is stored in. A
// missing name or birth date is a value of its own: a namesake without a birth date does not go with
// a person who has one.
void cutToExpert(Connection &copy, const DistributionSubject &subject)
{
    Recordset chosen = copy.openRecordset(
        QStringLiteral("select A0101,A0107,Format(A0107,'yyyy.mm.dd') as birth from A01 where A00='%1'").arg(sqlEscape(subject.personId)));
    if (chosen.eof())
        fail(QStringLiteral("所选的专家“%1”已不在数据库中，没有生成下发文件。").arg(subject.name));
    const QString sameName = chosen.value(0).isNull()
                                 ? QStringLiteral("A0101 is null")
                                 : QStringLiteral("(A0101 is not null and A0101='%1')").arg(sqlEscape(chosen.value(0).toString()));
    const QString sameBirth =
        chosen.value(1).isNull()
            ? QStringLiteral("A0107 is null")
            : QStringLiteral("(A0107 is not null and Format(A0107,'yyyy.mm.dd')='%1')").arg(sqlEscape(chosen.value(2).toString()));
    chosen.close();
    copy.execute(QStringLiteral("delete from A01 where not (%1 and %2)").arg(sameName, sameBirth));
    copy.execute(QStringLiteral("delete from B01"));
    copy.execute(QStringLiteral("update A01 set A01B00=''"));
}

// The persons of the chosen unit's subtree, read before the cut and without its statements, so a cut
// that keeps too few or too many persons is found out.
QStringList unitPersons(Connection &copy, const QString &prefix)
{
    QStringList ids;
    for (Recordset rs = copy.openRecordset(QStringLiteral("select A00,A01B00 from A01 order by A00"), CursorKind::ForwardOnly);
         !rs.eof(); rs.moveNext())
        if (!rs.value(1).isNull() && rs.value(1).toString().startsWith(prefix))
            ids << rs.value(0).toString();
    return ids;
}

void requireChosenKept(Connection &copy, const DistributionSubject &subject, const QStringList &unitChosen)
{
    const QStringList kept = PersonIds(copy);
    if (subject.kind == DistributionSubject::Expert) {
        if (!kept.contains(subject.personId))
            fail(QStringLiteral("下发文件中没有所选的专家“%1”，没有生成下发文件。").arg(subject.name));
        return;
    }
    if (kept != unitChosen)
        fail(QStringLiteral("下发文件中的人员与所选的不一致（所选 %1 人，文件中 %2 人），没有生成下发文件。")
                 .arg(unitChosen.size())
                 .arg(kept.size()));
}

} // namespace

QString UnitCodePrefix(const QString &unitCode)
{
    QString prefix = unitCode;
    while (prefix.endsWith(QLatin1Char('0')))
        prefix.chop(1);
    while (prefix.size() % 3 != 0)
        prefix += QLatin1Char('0');
    return prefix;
}

QString DistributionFileName(const QString &name)
{
    return name + QStringLiteral("下发文件.mdb");
}

QString DistributionPhotoFolder(const QString &targetPath, const QString &name)
{
    return QDir(QFileInfo(targetPath).path()).filePath(name + QStringLiteral("下发文件照片文件"));
}

void CutCopy(Connection &copy, const DistributionSubject &subject)
{
    // Only a level-2 code can give up its segment to the own unit's; a shorter one would merge the
    // codes of every subordinate unit.
    if (subject.kind == DistributionSubject::Unit && subject.prefix.size() != 6)
        fail(QStringLiteral("单位“%1”的代码不是第二级单位的代码，不能下发。").arg(subject.name));
    Transaction transaction(copy);
    const bool unit = subject.kind == DistributionSubject::Unit;
    const QStringList unitChosen = unit ? unitPersons(copy, subject.prefix) : QStringList();
    if (unit)
        cutToUnit(copy, subject.prefix);
    else
        cutToExpert(copy, subject);
    requireChosenKept(copy, subject, unitChosen);
    transaction.commit();
}

QStringList PersonIds(Connection &db)
{
    QStringList ids;
    for (Recordset rs = db.openRecordset(QStringLiteral("select A00 from A01 order by A00"), CursorKind::ForwardOnly);
         !rs.eof(); rs.moveNext())
        ids << rs.value(0).toString();
    return ids;
}

void CopyPersonPhotos(const QStringList &personIds, const QString &photoFolder, const QString &target)
{
    if (!QDir().mkpath(target)) {
        const int error = errno;
        fail(WriteFailureMessage(QStringLiteral("不能建立文件夹 %1").arg(QDir::toNativeSeparators(target)), target,
                                 QStringLiteral("mkpath %1").arg(target), error));
    }
    const QDir from(photoFolder);
    const QDir to(target);
    for (const QString &id : personIds) {
        const QString name = id + QStringLiteral(".jpg");
        // An identifier with a path separator would name a file outside the photo folders.
        if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || !QFileInfo(from.filePath(name)).isFile())
            continue;
        CopyFileReplacing(from.filePath(name), to.filePath(name), target);
    }
}
