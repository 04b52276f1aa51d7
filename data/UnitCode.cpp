#include "data/UnitCode.h"

#include "app/MessageBox.h"
#include "data/Database.h"

QString PadUnitCode(const QString &levelCode)
{
    return levelCode.leftJustified(kUnitCodeLength, QLatin1Char('0'), true);
}

QString GetLevCodByCod(Connection &db, const QString &unitCode)
{
    Recordset rs = db.openRecordset(QStringLiteral("select dmlevcod from B01 where dmcod = '%1'").arg(sqlEscape(unitCode)));
    if (rs.eof())
        return QString();
    return rs.value(0).toString().trimmed();
}

QString IncCodeStr(const QString &code)
{
    if (code.trimmed().isEmpty())
        return QString();
    QString s = code.trimmed().toUpper();
    const int n = int(s.size());
    bool carry = false;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && !carry)
            break;
        QChar &c = s[n - 1 - i];
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '8') || (u >= 'A' && u <= 'Y')) {
            c = QChar(u + 1);
            carry = false;
        } else if (u == '9') {
            c = QLatin1Char('A');
            carry = false;
        } else if (u == 'Z') {
            if (i == n - 1)
                return QString();
            c = QLatin1Char('0');
            carry = true;
        }
        // any other character stays, and a pending carry passes over it
    }
    return s;
}

QString GetNextLevCod(Connection &db, const QString &parentCode)
{
    if (parentCode.isEmpty()) {
        Recordset rs = db.openRecordset(QStringLiteral("select max(mid(dmcod,1,3)) as substr from B01"));
        const QVariant max = rs.eof() ? QVariant() : rs.value(0);
        return max.isNull() ? QStringLiteral("001") : IncCodeStr(max.toString());
    }
    const QString levelCode = GetLevCodByCod(db, parentCode);
    if (levelCode.isEmpty())
        return QString();
    if (levelCode.size() >= kUnitCodeLength) {
        MsgBox(QStringLiteral("超出了单位代码的级数范围!"), QStringLiteral("提示"), MsgIcon::Information);
        return QString();
    }
    const int n = int(levelCode.size()) + 1;
    Recordset rs = db.openRecordset(QStringLiteral("select max(mid(dmcod,%1,3)) as substr from B01 where dmCod like '%2%'")
                                        .arg(n)
                                        .arg(sqlEscape(levelCode)));
    const QVariant max = rs.eof() ? QVariant() : rs.value(0);
    if (max.isNull())
        return QString();
    const QString segment = max.toString().isEmpty() ? QStringLiteral("001") : IncCodeStr(max.toString());
    // A full segment "ZZZ" overflows: no code, rather than one that is already in use.
    return segment.isEmpty() ? QString() : levelCode + segment;
}

QString GetGuid(Connection &db)
{
    db.execute(QStringLiteral("delete from S_GUID"));
    db.execute(QStringLiteral("insert into S_GUID (val) values ('a')"));
    Recordset rs = db.execute(QStringLiteral("select id from S_GUID where val = 'a'"));
    if (rs.eof())
        return QString();
    return rs.value(0).toString().mid(1, 36);
}
