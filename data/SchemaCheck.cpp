#include "data/SchemaCheck.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QHash>
#include <QSet>

namespace {

RequiredTable fromCatalog(const TableDef &table)
{
    RequiredTable required{table.name, {}};
    for (const ColumnDef &c : table.columns)
        required.columns << c.name;
    return required;
}

// Lower-case table name -> its lower-case column names, for every table of the file.
QHash<QString, QSet<QString>> tableColumns(Connection &db)
{
    QHash<QString, QSet<QString>> tables;
    for (const QStringList &row : RawRows(
             db, QStringLiteral("select m.name, c.name from sqlite_master m, pragma_table_info(m.name) c where m.type = 'table'")))
        tables[row[0].toLower()].insert(row[1].toLower());
    return tables;
}

} // namespace

QList<RequiredTable> requiredTables()
{
    QList<RequiredTable> tables;
    for (const TableDef &t : personTables())
        tables << fromCatalog(t);
    tables << fromCatalog(unitTable());
    tables << RequiredTable{QStringLiteral("Version"), {"VerCod", "Ver", "VerValue"}}
           << RequiredTable{QStringLiteral("S_InfoTable"), {"TblName", "TblDesc", "Property", "OtherProp"}}
           << RequiredTable{QStringLiteral("s_CodeTableDefine"), {"dmgrp", "codtbldsc"}}
           << RequiredTable{QStringLiteral("s_CodeLevDefine"), {"dmgrp", "LevelNum", "Bit"}}
           << RequiredTable{QStringLiteral("S_GUID"), {"id", "val"}};
    for (const QString &code : codeTableNames())
        tables << RequiredTable{code, {"DmCod", "DmCpt", "DmAttr", "DmHnd"}};
    return tables;
}

QString MissingSchemaPart(Connection &db)
{
    const QHash<QString, QSet<QString>> present = tableColumns(db);
    for (const RequiredTable &table : requiredTables()) {
        const auto found = present.constFind(table.name.toLower());
        if (found == present.cend())
            return QStringLiteral("缺少表 %1").arg(table.name);
        for (const QString &column : table.columns)
            if (!found->contains(column.toLower()))
                return QStringLiteral("表 %1 缺少列 %2").arg(table.name, column);
    }
    return QString();
}
