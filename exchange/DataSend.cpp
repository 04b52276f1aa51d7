#include "exchange/DataSend.h"

#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    copy.execute(QStringLiteral("delete from A01 where mid(A01B00,1,%1)<>'%2'").arg(n, quoted));
    copy.execute(QStringLiteral("delete from B01 where mid(dmCod,1,%1)<>'%2'").arg(n, quoted));
    // The chosen unit's segment (characters 4-6) leaves every code, so the unit takes the own unit's place.
    copy.execute(QStringLiteral("update A01 set A01B00=mid(A01B00,1,3) + mid(A01B00,7,9) + '000'"));
    copy.execute(QStringLiteral("update B01 set DmCod=mid(DmCod,1,3) + mid(DmCod,7,9) + '000'"));
    copy.execute(QStringLiteral("update B01 set DmlevCod=iif(len(DmlevCod)>6,mid(DmlevCod,1,3) + "
                                "mid(DmlevCod,7,len(DmlevCod)-6),mid(DmlevCod,1,3))"));
}

void cutToExpert(Connection &copy, const QString &name, const QString &birthDate)
{
    copy.execute(QStringLiteral("delete from A01 where A0101<>'%1' or format(A0107,'yyyy.mm.dd')<>'%2'")
                     .arg(sqlEscape(name), sqlEscape(birthDate)));
    copy.execute(QStringLiteral("delete from B01"));
    copy.execute(QStringLiteral("update A01 set A01B00=''"));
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
    Transaction transaction(copy);
    if (subject.kind == DistributionSubject::Unit)
        cutToUnit(copy, subject.prefix);
    else
        cutToExpert(copy, subject.name, subject.birthDate);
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
    if (!QDir().mkpath(target))
        fail(QStringLiteral("不能建立文件夹 %1。").arg(QDir::toNativeSeparators(target)));
    const QDir from(photoFolder);
    const QDir to(target);
    for (const QString &id : personIds) {
        const QString name = id + QStringLiteral(".jpg");
        // An identifier with a path separator would name a file outside the photo folders.
        if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || !QFileInfo(from.filePath(name)).isFile())
            continue;
        const QString dest = to.filePath(name);
        if (QFileInfo::exists(dest) && !QFile::remove(dest))
            fail(QStringLiteral("不能替换文件 %1。").arg(QDir::toNativeSeparators(dest)));
        if (!QFile::copy(from.filePath(name), dest))
            fail(QStringLiteral("不能复制文件 %1 到 %2。")
                     .arg(QDir::toNativeSeparators(from.filePath(name)), QDir::toNativeSeparators(dest)));
    }
}
