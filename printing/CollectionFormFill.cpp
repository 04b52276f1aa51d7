#include "printing/CollectionFormFill.h"

#include "data/Database.h"

#include <QDir>

namespace {
QString Text(const Recordset &rs, const QString &field)
{
    return ValueToText(rs.value(field), 0);
}

Recordset OpenForPerson(Connection &db, const QString &sql, const QString &a00)
{
    return db.openRecordset(QString(sql).replace(QLatin1String("{A00}"), sqlEscape(a00)), CursorKind::Snapshot);
}

// Copies columns into the labels of the same name.
void FillLabels(ReportDesign &d, const Recordset &rs, const QStringList &fields)
{
    for (const QString &field : fields)
        d.setCaption(QStringLiteral("Lbl") + field, Text(rs, field));
}

QList<LineEntry> LineTable(const Recordset &rs, const FormTable &table)
{
    QList<LineEntry> entries;
    for (const FormColumn &column : table.columns) {
        if (column.measured > 0)
            entries.append({Text(rs, column.field), double(column.measured)});
    }
    return entries;
}

QString CellName(const FormColumn &column, int row)
{
    return QStringLiteral("Lbl%1_%2").arg(column.field).arg(row);
}

// Puts row `row` at `linesAbove` lines below the first row, `lines` lines high.
void PlaceRow(ReportDesign &d, const FormTable &table, int row, int linesAbove, int lines)
{
    const double shift = (linesAbove - 2 * (row - 1)) * kCellLineHeight;
    for (const FormColumn &column : table.columns) {
        ReportControl &cell = d.control(CellName(column, row));
        cell.top += shift;
        cell.height += (lines - 2) * kCellLineHeight;
    }
    if (row < table.rows)
        d.control(FormRowLineName(table, row)).top += shift + (lines - 2) * kCellLineHeight;
}

void HideRowsFrom(ReportDesign &d, const FormTable &table, int firstHidden)
{
    for (int row = firstHidden; row <= table.rows; ++row) {
        for (const FormColumn &column : table.columns)
            d.setVisible(CellName(column, row), false);
        if (row < table.rows)
            d.setVisible(FormRowLineName(table, row), false);
    }
}

ReportDesign FillCover(Connection &db, const QString &a00)
{
    ReportDesign d = CreateFormDesign(0);
    Recordset rs = OpenForPerson(db, QStringLiteral("Select A01.A0101,B01.dmcpt as A01B00  from A01 left join B01 on "
                                                    "A01.A01B00=B01.dmcod where A01.A00 = '{A00}'"), a00);
    if (rs.eof())
        return d;
    d.setCaption(QStringLiteral("lblA0101"), Text(rs, QStringLiteral("A0101")));
    const QString unit = Text(rs, QStringLiteral("A01B00"));
    if (unit.size() < 15) {
        d.setCaption(QStringLiteral("lblA01B00"), unit);
        return d;
    }
    d.setVisible(QStringLiteral("line2"), true);
    d.setVisible(QStringLiteral("LblA01B00_2"), true);
    d.setCaption(QStringLiteral("lblA01B00"), unit.left(14));
    d.setCaption(QStringLiteral("LblA01B00_2"), unit.mid(14));
    return d;
}

QString YesNo(const QVariant &value)
{
    if (value.isNull())
        return QString();
    return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
}

void FillPersonBasics(ReportDesign &d, const Recordset &rs)
{
    const QString documentType = Text(rs, QStringLiteral("A0183"));
    if (documentType.size() >= 7)
        d.setTop(QStringLiteral("LblA0183"), d.top(QStringLiteral("LblA0183")) - 130);
    d.setCaption(QStringLiteral("LblA0183"), documentType);
    FillLabels(d, rs, {"A0101", "A0102", "A0104", "A0117", "A0127", "A0131", "A0111", "A0181", "A0141", "A0144",
                       "A0114", "A01041", "A01044", "A0134", "A0184"});
    const QString birth = ValueToText(rs.value(QStringLiteral("A0107")), 2);
    d.setCaption(QStringLiteral("LblA0107"), birth.mid(0, 4) + QStringLiteral("年") + birth.mid(5, 2) +
                                                 QStringLiteral("月") + birth.mid(8, 2) + QStringLiteral("日"));
}

void FillPersonWork(ReportDesign &d, const Recordset &rs)
{
    FillLabels(d, rs, {"A01004", "A01002", "A01006", "A01008", "A01010", "A01012", "A01020", "A01B00", "A3701",
                       "A3704", "A3707A", "A3711", "A3714", "A3707B", "A3707C", "A3708", "A37001"});
    for (const QString field : {QStringLiteral("A01024"), QStringLiteral("A01026"), QStringLiteral("A01028")})
        d.setCaption(QStringLiteral("Lbl") + field, YesNo(rs.value(field)));
}

ReportDesign FillPersonalData(Connection &db, const QString &a00, const QString &photoFolder)
{
    ReportDesign d = CreateFormDesign(1);
    Recordset basics = OpenForPerson(db, QStringLiteral(
        "Select A01.A0101,A01.A0102, GB22611_A0104.dmcpt as A0104, format(A01.A0107,'yyyy.mm.dd') as A0107, "
        "GB3304_A0117.dmcpt as A0117, GB22613_A0127.dmcpt as A0127, GB22612_A0131.dmcpt as A0131, ZB01_A0111.dmcpt as "
        "A0111, ZB01_A0181.dmcpt as A0181, GB4762_A0141.dmcpt as A0141, format(A01.A0144,'yyyy.mm') as A0144, "
        "ZB01_A0114.dmcpt as A0114, GB4762_A01041.dmcpt as A01041, format(A01.A01044,'yyyy.mm') as A01044, "
        "format(A01.A0134,'yyyy.mm') as A0134, ZB76_A0183.dmcpt as A0183,A01.A0184 From ((((((((((A01 LEFT JOIN "
        "GB22611 GB22611_A0104 ON A01.A0104=GB22611_A0104.dmcod) LEFT JOIN GB3304 GB3304_A0117 ON "
        "A01.A0117=GB3304_A0117.dmcod) LEFT JOIN GB22613 GB22613_A0127 ON A01.A0127=GB22613_A0127.dmcod) LEFT JOIN "
        "GB22612 GB22612_A0131 ON A01.A0131=GB22612_A0131.dmcod) LEFT JOIN ZB01 ZB01_A0111 ON "
        "A01.A0111=ZB01_A0111.dmcod) LEFT JOIN ZB01 ZB01_A0181 ON A01.A0181=ZB01_A0181.dmcod) LEFT JOIN GB4762 "
        "GB4762_A0141 ON A01.A0141=GB4762_A0141.dmcod) LEFT JOIN ZB01 ZB01_A0114 ON A01.A0114=ZB01_A0114.dmcod) LEFT "
        "JOIN GB4762 GB4762_A01041 ON A01.A01041=GB4762_A01041.dmcod) LEFT JOIN ZB76 ZB76_A0183 ON A01.A0183 = "
        "ZB76_A0183.dmcod) where A01.A00 = '{A00}'"), a00);
    if (!basics.eof())
        FillPersonBasics(d, basics);
    Recordset work = OpenForPerson(db, QStringLiteral(
        "SELECT BJB01_A01004.dmcpt as A01004, GB16835_A01002.dmcpt as A01002, ZB08_A01006.dmcpt as A01006, "
        "ZB09_A01008.dmcpt as A01008, GB8561_A01010.dmcpt as A01010, BJB05_A01012.dmcpt AS A01012, BJB04_A01020.dmcpt "
        "AS A01020, B01_A01B00.dmcpt AS A01B00, A01.A01024,A01.A01026,A01.A01028, "
        "A37.A3701,A37.A3704,A37.A3707A,A37.A3711,A37.A3714, A37.A3707B,A37.A3707C,A37.A3708,A37.A37001 From "
        "(((((((((A01 LEFT JOIN B01 B01_A01B00 ON A01.A01B00 = B01_A01B00.dmcod) LEFT JOIN BJB01 BJB01_A01004 ON "
        "A01.A01004=BJB01_A01004.dmcod) LEFT JOIN GB16835 GB16835_A01002 ON A01.A01002=GB16835_A01002.dmcod) LEFT "
        "JOIN ZB08 ZB08_A01006 ON A01.A01006=ZB08_A01006.dmcod) LEFT JOIN ZB09 ZB09_A01008 ON "
        "A01.A01008=ZB09_A01008.dmcod) LEFT JOIN GB8561 GB8561_A01010 ON A01.A01010=GB8561_A01010.dmcod) LEFT JOIN "
        "BJB05 BJB05_A01012 ON A01.A01012=BJB05_A01012.dmcod) LEFT JOIN BJB04 BJB04_A01020 ON "
        "A01.A01020=BJB04_A01020.dmcod) LEFT JOIN A37 ON A01.A00=A37.A00) where A01.A00 = '{A00}'"), a00);
    if (!work.eof())
        FillPersonWork(d, work);
    const QString photo = QDir(photoFolder).filePath(a00 + QStringLiteral(".jpg"));
    if (IsFileExist(photo))
        d.setPicture(QStringLiteral("imgPhoto"), photo);
    Recordset school = OpenForPerson(db, QStringLiteral("SELECT A08.A0814,A08.A0807 from A08 where A08.A00 = '{A00}' "
                                                        "order by A0807 desc"), a00);
    if (!school.eof())
        FillLabels(d, school, {"A0814", "A0807"});
    return d;
}

void FillContribution(ReportDesign &d, Connection &db, const QString &a00)
{
    Recordset rs = OpenForPerson(db, QStringLiteral("Select A17.A1701 from A17 where A17.A00 = '{A00}'"), a00);
    if (!rs.eof())
        d.setCaption(QStringLiteral("LblGX"), Text(rs, QStringLiteral("A1701")));
}

void FillUnitBlock(ReportDesign &d, Connection &db, const QString &a00)
{
    Recordset person = OpenForPerson(db, QStringLiteral("Select A01B00 from A01 where A00='{A00}'"), a00);
    const QString unitCode = person.eof() ? QString() : VariantText(person.value(QStringLiteral("A01B00")));
    Recordset unit = db.openRecordset(QStringLiteral(
        "Select B01.B00,B01.B01001,BJB76_B0157.dmcpt AS B0157,B01.B0161,B01.B0101,B01.B0104,B01.B01002,B01.B01004,"
        "B01.B01016,B01.B01017,B01.B01018,B01.B01007A,B01.B01007B,B01.B01007C,B01.B01008A,B01.B01008B,B01.B01009,"
        "B01.B01010,BJB44_B0117.dmcpt AS B0117,ZB87_B0124.dmcpt AS B0124,ZB03_B0127.dmcpt AS B0127,ZB04_B0131.dmcpt "
        "AS B0131,GBT4754_B0134.dmcpt AS B0134,B01.B0144 from ((((((B01 LEFT JOIN BJB76 BJB76_B0157 ON "
        "B01.B0157=BJB76_B0157.dmcod) LEFT JOIN BJB44 BJB44_B0117 ON B01.B0117=BJB44_B0117.dmcod) LEFT JOIN ZB87 "
        "ZB87_B0124 ON B01.B0124=ZB87_B0124.dmcod) LEFT JOIN ZB03 ZB03_B0127 ON B01.B0127=ZB03_B0127.dmcod) LEFT JOIN "
        "ZB04 ZB04_B0131 ON B01.B0131=ZB04_B0131.dmcod) LEFT JOIN GBT4754 GBT4754_B0134 ON "
        "B01.B0134=GBT4754_B0134.dmcod) where B01.dmcod = '%1'").arg(sqlEscape(unitCode)), CursorKind::Snapshot);
    if (!unit.eof())
        FillLabels(d, unit, {"B0157", "B0161", "B0101", "B0104", "B01002", "B01004", "B01016", "B01017", "B01018",
                             "B01007A", "B01007B", "B01007C", "B01008A", "B01008B", "B01009", "B01010", "B0117",
                             "B0124", "B0127", "B0131", "B0134", "B0144"});
}
} // namespace

int RowLineCost(const QList<LineEntry> &lineTable)
{
    return qMax(GetMaxLineCount(lineTable), 2);
}

int FillFormTable(ReportDesign &design, Connection &db, const FormTable &table, const QString &a00)
{
    Recordset rs = OpenForPerson(db, table.sql, a00);
    if (rs.eof())
        return 0;
    const int budget = 2 * table.rows;
    int used = 0;
    int row = 1;
    for (; !rs.eof() && row <= table.rows; rs.moveNext(), ++row) {
        const int cost = RowLineCost(LineTable(rs, table));
        if (used + cost > budget)
            break;
        PlaceRow(design, table, row, used, cost);
        for (const FormColumn &column : table.columns)
            design.setCaption(CellName(column, row), Text(rs, column.field));
        used += cost;
    }
    HideRowsFrom(design, table, row);
    return row - 1;
}

ReportDesign FillFormPage(int page, Connection &db, const QString &a00, const QString &photoFolder)
{
    if (page == 0)
        return FillCover(db, a00);
    if (page == 1)
        return FillPersonalData(db, a00, photoFolder);
    ReportDesign d = CreateFormDesign(page);
    for (const FormTable &table : FormTables(page))
        FillFormTable(d, db, table, a00);
    if (page == 3)
        FillContribution(d, db, a00);
    if (page == 7)
        FillUnitBlock(d, db, a00);
    return d;
}
