#include "data/Schema.h"

#include <QSet>

namespace {

using K = ColumnKind;

ColumnDef T(const char *n, const char *cap, int len = 100) { return {n, K::Text, {}, QString::fromUtf8(cap), len}; }
ColumnDef M(const char *n, const char *cap) { return {n, K::Memo, {}, QString::fromUtf8(cap), 0}; }
ColumnDef D(const char *n, const char *cap) { return {n, K::Date, {}, QString::fromUtf8(cap), 0}; }
ColumnDef N(const char *n, const char *cap) { return {n, K::Number, {}, QString::fromUtf8(cap), 0}; }
ColumnDef Y(const char *n, const char *cap) { return {n, K::YesNo, {}, QString::fromUtf8(cap), 0}; }
ColumnDef C(const char *n, const char *table, const char *cap) { return {n, K::Code, table, QString::fromUtf8(cap), 0}; }
ColumnDef Key() { return {"A00", K::Text, {}, QString::fromUtf8("人员标识"), 36}; }

TableDef set(const char *name, const char *caption, QList<ColumnDef> cols, bool property = false)
{
    cols.prepend(Key());
    TableDef t{name, QString::fromUtf8(caption), TableRole::PersonSet, property, cols};
    if (!property)
        t.columns.append(N(qPrintable(t.orderColumn()), "顺序号"));
    return t;
}

QList<TableDef> buildPersonTables()
{
    QList<TableDef> t;
    t << TableDef{"A01", QString::fromUtf8("基本情况"), TableRole::Person, true, {
        Key(),
        T("A0101", "姓名", 50),
        T("A0102", "姓名拼音缩写", 20),
        C("A0104", "GB22611", "性别"),
        D("A0107", "出生日期"),
        C("A0111", "ZB01", "籍贯"),
        C("A0114", "ZB01", "出生地"),
        C("A0117", "GB3304", "民族"),
        C("A0127", "GB22613", "健康状况"),
        C("A0131", "GB22612", "婚姻状况"),
        D("A0134", "参加工作时间"),
        C("A0141", "GB4762", "政治面貌"),
        D("A0144", "政治面貌参加时间"),
        C("A01041", "GB4762", "第二党派"),
        D("A01044", "第二党派参加时间"),
        C("A0181", "ZB01", "户籍所在地"),
        C("A0183", "ZB76", "有效证件类别"),
        T("A0184", "证件号码", 30),
        C("A01002", "GB16835", "从事专业"),
        C("A01004", "BJB01", "专业领域"),
        C("A01006", "ZB08", "行政职务"),
        C("A01008", "ZB09", "职务级别"),
        C("A01010", "GB8561", "专业技术职务"),
        C("A01012", "BJB05", "职称级别"),
        C("A01020", "BJB04", "在岗状态"),
        Y("A01024", "人事关系是否在工作单位"),
        Y("A01026", "是否留学归国人员"),
        Y("A01028", "是否评审专家"),
        N("A01098", "人员序号"),
        T("A01B00", "工作单位及部门（全称）", 15),
    }};
    t << TableDef{"A37", QString::fromUtf8("通讯信息"), TableRole::PersonSet, true, {
        Key(),
        T("A3701", "工作单位通讯地址", 100),
        T("A3704", "工作单位邮政编码", 6),
        T("A3707A", "办公电话", 30),
        T("A3707B", "住宅电话", 30),
        T("A3707C", "移动电话", 30),
        T("A3708", "电子邮箱", 100),
        T("A3711", "家庭住址", 100),
        T("A3714", "家庭住址邮政编码", 6),
        T("A37001", "传真", 30),
    }};
    t << set("A24", "专家类别信息", {
        C("A2404", "ZB44", "人才类别"),
        T("A2407", "授予年度", 10),
        T("A2411", "授予单位", 100),
        T("A24001", "备注", 200),
    });
    t << set("A16", "工作履历信息", {
        D("A1601", "起始日期"),
        D("A1604", "终止日期"),
        T("A1607", "工作单位", 100),
        T("A1614", "担任职务", 50),
        C("A1621", "ZB26", "履历类别"),
        C("A16001", "GB16835", "从事专业"),
    });
    t << set("A92", "社会职务信息", {
        T("A9201", "任职机构", 100),
        C("A9215", "ZB08", "职务名称"),
        D("A9243", "任职日期"),
        D("A9265", "离任日期"),
        C("A9255", "ZB14", "任职状态"),
        C("A9211", "GBT4754", "机构所属行业"),
    });
    t << set("A06", "专业技术任职资格信息", {
        C("A0601", "GB8561", "任职资格"),
        D("A0604", "取得日期"),
        C("A0607", "ZB24", "取得途径"),
        T("A0611", "评审（考试）机构", 100),
    });
    t << set("A08", "学历信息", {
        C("A0801", "ZB64", "学历"),
        D("A0804", "入学日期"),
        D("A0807", "毕业日期"),
        T("A0811", "学制（年）", 10),
        T("A0814", "毕业院校", 100),
        C("A0817", "GB2659", "国别"),
        C("A0824", "GB16835", "所学专业"),
    });
    t << set("A09", "学位信息", {
        C("A0901", "GBT6864", "学位"),
        D("A0904", "授予日期"),
        T("A0907", "授予单位", 100),
        C("A0911", "GB2659", "国别"),
    });
    t << set("A10", "语言能力", {
        C("A1001", "GBT4880", "语种"),
        C("A1004", "GB6865", "熟练程度"),
        T("A10001", "证书或考试成绩", 100),
        T("A10004", "发证机构", 100),
    });
    t << set("A11", "培训（进修）信息", {
        D("A1107", "起始日期"),
        D("A1111", "终止日期"),
        T("A1131", "培训（进修）名称", 100),
        T("A1114", "主办单位", 100),
        C("A1154", "GB2659", "国别"),
        C("A1144", "ZB28", "完成情况"),
    });
    t << set("A17", "主要贡献成就信息", {
        M("A1701", "主要贡献成就"),
    });
    t << set("A22", "论著信息", {
        T("A2204", "论著名称", 200),
        T("A2231", "出版单位", 100),
        D("A2227", "出版日期"),
        C("A2207", "GBT13745", "学科"),
        C("A2211", "GBT4880", "语种"),
        C("A2214", "ZB36", "本人作用"),
        T("A2217", "作者排名", 10),
    });
    t << set("A21", "获取专利信息", {
        D("A2101", "获得日期"),
        T("A2104", "专利名称", 200),
        T("A2107", "专利号", 50),
        C("A2111", "GB2659", "授予国别"),
        C("A21001", "BJB18", "专利类别"),
        T("A21004", "授予机构", 100),
        T("A21007", "专利权人", 100),
        C("A21011", "BJB09", "当前状态"),
    });
    t << set("A19", "主要科研成果信息", {
        T("A1944", "成果名称", 200),
        T("A1947", "成果编号", 50),
        C("A1951", "ZB37", "成果类别"),
        C("A1954", "ZB38", "成果水平"),
        T("A1956", "鉴定单位", 100),
        T("A1901", "项目名称", 200),
        T("A1904", "项目编号", 50),
        C("A1911", "GBT13745", "学科"),
        C("A1921", "GBT7156", "密级"),
        D("A1934", "完成日期"),
        C("A1937", "ZB36", "本人作用"),
        T("A1941", "本人排名", 10),
        T("A19001", "项目负责人", 50),
    });
    t << set("A90", "人才培养资助信息", {
        T("A9001", "资助计划", 100),
        T("A9004", "资助项目", 200),
        T("A9007", "项目编号", 50),
        C("A9011", "BJB10", "执行情况"),
        T("A9014", "资助单位", 100),
        N("A9017", "资助金额（万元）"),
        D("A9021", "起始日期"),
        D("A9024", "终止日期"),
    });
    t << set("A93", "承担项目（课题）信息", {
        T("A9301", "项目名称", 200),
        T("A9304", "项目编号", 50),
        C("A9307", "ZB34", "项目类别"),
        C("A9311", "BJB17", "执行情况"),
        T("A9314", "委托单位", 100),
        D("A9317", "起始日期"),
        D("A9321", "终止日期"),
        C("A9324", "ZB36", "本人作用"),
        T("A9327", "本人排名", 10),
    });
    t << set("A36", "家庭成员信息", {
        T("A3601", "姓名", 50),
        C("A3604", "GB4761", "与本人关系"),
        D("A3607", "出生日期"),
        T("A3611", "工作单位及职务", 100),
        C("A3617", "GB2659", "国籍"),
        C("A3621", "GB3304", "民族"),
        C("A3624", "ZB64", "学历"),
        C("A3627", "GB4762", "政治面貌"),
        C("A3641", "ZB56", "现状"),
    });
    t << set("A20", "专业获奖信息", {
        D("A2001", "获奖日期"),
        T("A2004", "获奖项目", 200),
        T("A2007", "奖励名称", 100),
        T("A2011", "授奖单位", 100),
        T("A2017", "本人排名", 10),
        T("A20001", "证书编号", 50),
        C("A02003", "BJB07", "奖励级别"),
    });
    t << set("A91", "荣誉称号信息", {
        T("A9101", "荣誉称号", 100),
        T("A9104", "授予单位", 100),
        C("A9105", "BJB07", "级别"),
        T("A9106", "证书编号", 50),
        T("A9107", "授予年度", 10),
    });
    return t;
}

TableDef buildUnitTable()
{
    return TableDef{"B01", QString::fromUtf8("单位信息"), TableRole::Unit, true, {
        T("DmCod", "单位代码", 15),
        T("DmLevCod", "级别代码", 15),
        T("DmCpt", "单位名称", 50),
        T("B00", "单位标识", 36),
        T("B0101", "单位名称", 50),
        T("B0104", "单位简称", 20),
        T("B01001", "单位编码", 30),
        T("B01002", "通信地址", 60),
        T("B01004", "邮政编码", 6),
        C("B0157", "BJB76", "单位归口"),
        T("B0161", "单位负责人", 20),
        T("B01018", "专家工作负责人", 20),
        T("B01007A", "联系电话", 20),
        T("B01007B", "联系电话", 20),
        T("B01007C", "联系电话", 20),
        T("B01008A", "传真", 15),
        T("B01008B", "传真", 15),
        T("B01009", "单位网址", 40),
        T("B01010", "电子邮箱", 100),
        T("B01016", "数据库负责部门", 30),
        T("B01017", "部门负责人", 15),
        C("B0117", "BJB44", "单位所在行政区"),
        C("B0124", "ZB87", "单位隶属关系"),
        C("B0127", "ZB03", "单位级别"),
        C("B0131", "ZB04", "单位性质类别"),
        C("B0134", "GBT4754", "单位所属行业"),
        T("B0144", "单位隶属部门", 80),
        T("B01020", "备注", 100),
    }};
}

} // namespace

const ColumnDef *TableDef::column(const QString &n) const
{
    for (const ColumnDef &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const QList<TableDef> &personTables()
{
    static const QList<TableDef> tables = buildPersonTables();
    return tables;
}

const TableDef &unitTable()
{
    static const TableDef table = buildUnitTable();
    return table;
}

const TableDef *findTable(const QString &name)
{
    for (const TableDef &t : personTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    if (unitTable().name.compare(name, Qt::CaseInsensitive) == 0)
        return &unitTable();
    return nullptr;
}

QStringList codeTableNames()
{
    QSet<QString> names;
    auto collect = [&names](const TableDef &t) {
        for (const ColumnDef &c : t.columns)
            if (c.kind == ColumnKind::Code)
                names.insert(c.codeTable);
    };
    for (const TableDef &t : personTables())
        collect(t);
    collect(unitTable());
    QStringList list(names.begin(), names.end());
    list.sort();
    return list;
}

QString sqlTypeOf(const ColumnDef &column)
{
    switch (column.kind) {
    // Text affinity: a date is kept exactly as written ("2003.10" must not become the number 2003.1).
    case ColumnKind::Date: return QStringLiteral("DATETEXT");
    case ColumnKind::Number: return QStringLiteral("NUMERIC");
    case ColumnKind::YesNo: return QStringLiteral("BOOLEAN");
    case ColumnKind::Memo: return QStringLiteral("TEXT COLLATE NOCASE");
    case ColumnKind::Code:
    case ColumnKind::Text: break;
    }
    return column.length > 0 ? QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(column.length)
                             : QStringLiteral("VARCHAR(255) COLLATE NOCASE");
}
