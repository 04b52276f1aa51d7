#include "editor/PersonData.h"

#include "app/SharedRoutines.h"
#include "data/Database.h"
#include "data/Schema.h"

namespace {

RowValues currentRow(const Recordset &rs)
{
    RowValues row;
    for (int i = 0; i < rs.fieldCount(); ++i)
        row.insert(rs.field(i).name, rs.value(i));
    return row;
}

QString keyCondition(const QString &id)
{
    return QStringLiteral(" where A00 = '%1'").arg(sqlEscape(id));
}

// Copies the values of `row` into the current row of `rs`, for the columns the table has.
void assignRow(Recordset &rs, const RowValues &row)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (rs.fieldIndex(it.key()) >= 0)
            rs.setValue(it.key(), it.value());
}

void insertRow(Connection &db, const QString &table, const RowValues &row)
{
    Recordset rs = db.openRecordset(QStringLiteral("select * from %1 where 1 = 0").arg(table), CursorKind::Updatable);
    rs.addNew();
    assignRow(rs, row);
    rs.update();
}

qlonglong saveA01(Connection &db, const SaveRequest &r)
{
    RowValues row = r.data.a01;
    row.insert(QStringLiteral("A00"), r.id);
    Recordset rs = db.openRecordset(QStringLiteral("select * from A01") + keyCondition(r.id), CursorKind::Updatable);
    if (r.isNew) {
        if (!rs.eof())
            throw DbError(QStringLiteral("已有标识为 %1 的人员，不能重复增加。").arg(r.id));
        Recordset top = db.openRecordset(QStringLiteral("select max(A01098) as m from A01"));
        row.insert(QStringLiteral("A01098"), top.value(0).isNull() ? 1 : top.value(0).toLongLong() + 1);
        rs.addNew();
    } else {
        if (rs.eof())
            throw DbError(QStringLiteral("这个人员已不在数据库中（可能已被删除），不能保存。"));
        row.remove(QStringLiteral("A01098"));  // the order belongs to the ordering command
    }
    assignRow(rs, row);
    rs.update();
    return r.isNew ? row.value(QStringLiteral("A01098")).toLongLong()
                   : rs.value(QStringLiteral("A01098")).toLongLong();
}

void saveA37(Connection &db, const SaveRequest &r)
{
    db.execute(QStringLiteral("delete from A37") + keyCondition(r.id));
    if (IsBlankRow(r.data.a37))
        return;
    RowValues row = r.data.a37;
    row.insert(QStringLiteral("A00"), r.id);
    insertRow(db, QStringLiteral("A37"), row);
}

void saveSet(Connection &db, const SaveRequest &r, const TableDef &set)
{
    db.execute(QStringLiteral("delete from %1").arg(set.name) + keyCondition(r.id));
    const QString order = set.orderColumn();
    int position = 0;
    for (RowValues row : r.data.sets.value(set.name)) {
        row.insert(QStringLiteral("A00"), r.id);
        if (!order.isEmpty())
            row.insert(order, ++position);
        insertRow(db, set.name, row);
    }
}

// The comparison of one column for the duplicate search: equal, or both without a value.
QString sameValue(const QString &column, const QVariant &value)
{
    const QString text = storedText(value).trimmed();
    if (text.isEmpty())
        return QStringLiteral("(%1 is null or %1 = '')").arg(column);
    return QStringLiteral("%1 = '%2'").arg(column, sqlEscape(text));
}

} // namespace

QList<const TableDef *> InformationSets()
{
    QList<const TableDef *> sets;
    for (const TableDef &t : personTables())
        if (t.role == TableRole::PersonSet && t.name != QLatin1String("A37"))
            sets << &t;
    return sets;
}

bool IsBlankRow(const RowValues &row)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(QLatin1String("A00"), Qt::CaseInsensitive) == 0)
            continue;
        if (!storedText(it.value()).trimmed().isEmpty())
            return false;
    }
    return true;
}

PersonData LoadPerson(Connection &db, const QString &id)
{
    PersonData data;
    Recordset a01 = db.openRecordset(QStringLiteral("select * from A01") + keyCondition(id));
    if (!a01.eof())
        data.a01 = currentRow(a01);
    Recordset a37 = db.openRecordset(QStringLiteral("select * from A37") + keyCondition(id));
    if (!a37.eof())
        data.a37 = currentRow(a37);
    for (const TableDef *set : InformationSets()) {
        const QString order = set->orderColumn().isEmpty() ? QStringLiteral("rowid")
                                                           : set->orderColumn() + QStringLiteral(", rowid");
        Recordset rs = db.openRecordset(QStringLiteral("select * from %1").arg(set->name) + keyCondition(id)
                                        + QStringLiteral(" order by ") + order);
        QList<RowValues> &rows = data.sets[set->name];
        for (; !rs.eof(); rs.moveNext())
            rows << currentRow(rs);
    }
    return data;
}

qlonglong SavePerson(Connection &db, const SaveRequest &request)
{
    Transaction transaction(db);
    const qlonglong order = saveA01(db, request);
    saveA37(db, request);
    for (const TableDef *set : InformationSets())
        if (request.changedSets.contains(set->name))
            saveSet(db, request, *set);
    transaction.commit();
    return order;
}

QStringList FindDuplicatePersons(Connection &db, const QString &id, const RowValues &a01)
{
    const QString name = a01.value(QStringLiteral("A0101")).toString().trimmed();
    if (name.isEmpty())
        return {};
    const QString sql = QStringLiteral("select A01.A0101, B01.DmCpt from A01 left join B01 on A01.A01B00 = B01.DmCod "
                                       "where A01.A00 <> '%1' and A01.A0101 = '%2' and %3 and %4")
                            .arg(sqlEscape(id), sqlEscape(name),
                                 sameValue(QStringLiteral("A01.A0104"), a01.value(QStringLiteral("A0104"))),
                                 sameValue(QStringLiteral("A01.A0107"), a01.value(QStringLiteral("A0107"))));
    QStringList names;
    for (Recordset rs = db.openRecordset(sql); !rs.eof(); rs.moveNext())
        names << (rs.value(1).toString().trimmed().isEmpty()
                      ? rs.value(0).toString()
                      : QStringLiteral("%1（%2）").arg(rs.value(0).toString(), rs.value(1).toString().trimmed()));
    return names;
}
