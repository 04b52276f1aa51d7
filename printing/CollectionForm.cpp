/*
 * Builds the report designs for the printed expert collection form: a cover (page 0), a ruled
 * personal-data page (page 1), and pages 2 to 7 made of ruled tables, with a contribution box on
 * page 3 and a work-unit block on page 7. Each table row in BuildTables carries its caption, a
 * query with a '{A00}' placeholder, its columns, a fixed number of ruled rows, and its position
 * and width in twips. CreateFormDesign turns a page number into a ReportDesign. Data labels get
 * predictable names so other code can find and fill them: "Lbl<field>_<row>" in tables, fixed
 * names such as "LblA0101" on the ruled forms. FormTables builds the table list once and hands out
 * the same list afterwards.
 */
#include "printing/CollectionForm.h"

#include <stdexcept>

namespace {
// A left-half table spans 0 to 7050 and a right-half table spans 7350 to 14400, leaving a 300-twip
// gutter; kFullWidth equals kRightHalf + kHalfWidth, so right-half and full-width tables end at
// the same edge.
constexpr double kHalfWidth = 7050;
constexpr double kRightHalf = 7350;
constexpr double kFullWidth = 14400;
constexpr double kCaptionHeight = 360;
// The column header band starts this far below a table's top, just under its caption of the same
// height.
constexpr double kHeaderTop = 360;
// Each data row is two cell lines tall, so a table's body height is rows * kRowPitch.
constexpr double kRowPitch = 2 * kCellLineHeight;
constexpr double kCellHeight = 405;
// Twips a Chinese character takes in a table cell, and the room left beside the text.
constexpr double kCellCharWidth = 150;
constexpr double kCellPadding = 100;

const ReportFont kCaptionFont{QStringLiteral("宋体"), 10.5, true};
const ReportFont kHeaderFont{QStringLiteral("宋体"), 7.5, false};
const ReportFont kCellFont{QStringLiteral("楷体_GB2312"), 7.5, false};
const ReportFont kFormFont{QStringLiteral("宋体"), 10.5, false};
const ReportFont kValueFont{QStringLiteral("楷体_GB2312"), 10.5, false};

// Per page, the tables in drawing order. Each entry is caption, query, columns as (field, header,
// measured characters, 0 when omitted), ruled row count, left, top and width. Each column field
// matches an alias or column the query selects, and it names that column's cell labels.
QList<QList<FormTable>> BuildTables()
{
    // Pages 0 and 1 have their own designs and keep empty lists here.
    QList<QList<FormTable>> pages(kFormPageCount);
    // Page 2 is split in two halves: tables two and three stacked on the left, four and five on
    // the right.
    pages[2] = {
        {"二、专家类别信息",
         "Select top 5 ZB44_A2404.dmcpt AS A2404,A24.A2407,A24.A2411,A24.A24001 from A24 left join ZB44 ZB44_A2404 on "
         "A24.A2404=ZB44_A2404.dmcod where A24.A00 = '{A00}' order by A2407 desc",
         {{"A2404", "专业技术人才类别"}, {"A2407", "专家称号批准年份"}, {"A2411", "专家称号批准单位", 14},
          {"A24001", "备注", 5}},
         5, 0, 0, kHalfWidth},
        {"三、工作履历信息",
         "Select top 7 FORMAT(A16.A1601,'YYYY.MM') AS A1601,FORMAT(A16.A1604,'YYYY.MM') AS A1604,A16.A1607,A16.A1614,"
         "ZB26_A1621.dmcpt AS A1621,GB16835_A16001.dmcpt AS A16001 from ((A16 LEFT JOIN ZB26 ZB26_A1621 ON "
         "A16.A1621=ZB26_A1621.dmcod) LEFT JOIN GB16835 GB16835_A16001 ON A16.A16001=GB16835_A16001.dmcod) where "
         "A16.A00 = '{A00}' order by a1601 desc",
         {{"A1601", "起始日期"}, {"A1604", "截止日期"}, {"A1607", "所在单位（机构）", 6}, {"A1614", "身份\n（职务）", 4},
          {"A1621", "履历类型"}, {"A16001", "从事专业"}},
         7, 0, 3450, kHalfWidth},
        {"四、社会职务（社会任职、学术团体任职）信息",
         "Select top 6 A92.A9201,A92.A9243,A92.A9265,ZB08_A9215.dmcpt AS A9215,ZB14_A9255.dmcpt AS A9255,"
         "GBT4754_A9211.dmcpt AS A9211 from (((A92 LEFT JOIN ZB08 ZB08_A9215 ON A92.A9215=ZB08_A9215.dmcod) LEFT JOIN "
         "ZB14 ZB14_A9255 ON A92.A9255=ZB14_A9255.dmcod) LEFT JOIN GBT4754 GBT4754_A9211 ON "
         "A92.A9211=GBT4754_A9211.dmcod) where A92.A00 = '{A00}' order by A9243 desc",
         {{"A9201", "任职机构", 7}, {"A9215", "职务名称", 6}, {"A9243", "任职日期"}, {"A9265", "免职日期"},
          {"A9255", "任职状态"}, {"A9211", "任职单位所属行业", 6}},
         6, kRightHalf, 0, kHalfWidth},
        {"五、专业技术任职资格信息",
         "Select top 6 A06.A0604,A06.A0611,GB8561_A0601.dmcpt AS A0601,ZB24_A0607.dmcpt AS A0607 from ((A06 LEFT JOIN "
         "GB8561 GB8561_A0601 ON A06.A0601=GB8561_A0601.dmcod) LEFT JOIN ZB24 ZB24_A0607 ON "
         "A06.A0607=ZB24_A0607.dmcod) where A06.A00 = '{A00}' order by A0604 desc",
         {{"A0601", "专业技术任职资格", 12}, {"A0604", "取得资格日期"}, {"A0607", "取得资格途径"},
          {"A0611", "评委会或考试名称", 9}},
         6, kRightHalf, 3900, kHalfWidth},
    };
    pages[3] = {
        {"六、学历信息",
         "Select top 5 ZB64_A0801.dmcpt AS A0801,A08.A0804,A08.A0807, A08.A0811,A08.A0814,GB2659_A0817.dmcpt AS A0817,"
         "GB16835_A0824.dmcpt AS A0824 from (((A08 left join ZB64 ZB64_A0801 on A08.A0801=ZB64_A0801.dmcod) LEFT JOIN "
         "GB2659 GB2659_A0817 ON A08.A0817=GB2659_A0817.dmcod) LEFT JOIN GB16835 GB16835_A0824 ON "
         "A08.A0824=GB16835_A0824.dmcod) where A08.A00 = '{A00}' order by A0804 desc",
         {{"A0801", "学历", 3}, {"A0804", "入学日期"}, {"A0807", "毕业日期"}, {"A0811", "学制"},
          {"A0814", "学校(单位)\n名称", 7}, {"A0817", "国别"}, {"A0824", "所学专业", 5}},
         5, 0, 0, kHalfWidth},
        {"七、学位信息",
         "Select top 4 GBT6864_A0901.dmcpt AS A0901,A09.A0904,A09.A0907,GB2659_A0911.dmcpt AS A0911 from ((A09 LEFT "
         "JOIN GBT6864 GBT6864_A0901 ON A09.A0901=GBT6864_A0901.dmcod) LEFT JOIN GB2659 GB2659_A0911 ON "
         "A09.A0911=GB2659_A0911.dmcod) where A09.A00 = '{A00}' order by A0904 desc",
         {{"A0901", "学位名称"}, {"A0904", "学位授予日期"}, {"A0907", "学位授予单位", 10}, {"A0911", "国别"}},
         4, 0, 3450, kHalfWidth},
        {"八、语言能力",
         "Select top 3 GBT4880_A1001.dmcpt AS A1001,GB6865_A1004.dmcpt AS A1004,A10.A10001,A10.A10004 from ((A10 LEFT "
         "JOIN GBT4880 GBT4880_A1001 ON A10.A1001=GBT4880_A1001.dmcod) LEFT JOIN GB6865 GB6865_A1004 ON "
         "A10.A1004=GB6865_A1004.dmcod) where A10.A00 = '{A00}'",
         {{"A1001", "语种"}, {"A1004", "熟练程度"}, {"A10001", "获外语能力证书或考试成绩"},
          {"A10004", "证书颁发机构", 17}},
         3, 0, 6450, kHalfWidth},
        {"九、培训（进修）信息",
         "Select top 9 FORMAT(A11.A1107,'YYYY.MM') AS A1107,FORMAT(A11.A1111,'YYYY.MM') AS A1111,A11.A1131,A11.A1114,"
         "GB2659_A1154.dmcpt AS A1154,ZB28_A1144.dmcpt AS A1144 from ((A11 LEFT JOIN GB2659 GB2659_A1154 ON "
         "A11.A1154=GB2659_A1154.dmcod) LEFT JOIN ZB28 ZB28_A1144 ON A11.A1144=ZB28_A1144.dmcod) where "
         "A11.A00 = '{A00}' order by A1107 desc",
         {{"A1107", "起始日期"}, {"A1111", "结束日期"}, {"A1131", "培训班名称", 7}, {"A1114", "主办单位", 10},
          {"A1154", "国别"}, {"A1144", "完成情况"}},
         9, kRightHalf, 0, kHalfWidth},
    };
    // Pages 4, 5 and 6 use full-width tables only, two per page, with the second placed below the
    // first.
    pages[4] = {
        {"十一、论著信息",
         "Select top 7 A22.A2204,A22.A2231,A22.A2227,GBT13745_A2207.dmcpt AS A2207,GBT4880_A2211.dmcpt AS A2211,"
         "ZB36_A2214.dmcpt AS A2214,A22.A2217 from (((A22 left join GBT13745 GBT13745_A2207 on "
         "A22.A2207=GBT13745_A2207.dmcod) LEFT JOIN GBT4880 GBT4880_A2211 ON A22.A2211=GBT4880_A2211.dmcod) LEFT JOIN "
         "ZB36 ZB36_A2214 ON A22.A2214=ZB36_A2214.dmcod) where A22.A00 = '{A00}' order by A2227 desc",
         {{"A2204", "论著名称", 24}, {"A2231", "论著出版机构", 26}, {"A2227", "发表或出版日期"}, {"A2207", "学科领域"},
          {"A2211", "语种"}, {"A2214", "作者身份"}, {"A2217", "作者顺序"}},
         7, 0, 0, kFullWidth},
        {"十二、获取专利信息",
         "Select top 6 FORMAT(A21.A2101,'YYYY.MM') AS A2101,A21.A2104,A21.A2107,GB2659_A2111.dmcpt AS A2111,"
         "BJB18_A21001.dmcpt AS A21001,A21.A21004,A21.A21007,BJB09_A21011.dmcpt AS A21011 from (((A21 LEFT JOIN GB2659 "
         "GB2659_A2111 ON A21.A2111=GB2659_A2111.dmcod) LEFT JOIN BJB18 BJB18_A21001 ON A21.A21001=BJB18_A21001.dmcod) "
         "LEFT JOIN BJB09 BJB09_A21011 ON A21.A21011=BJB09_A21011.dmcod) where A21.A00 = '{A00}' order by A2101 desc",
         {{"A2101", "获取时间"}, {"A2104", "专利名称", 13}, {"A2107", "专利号", 12}, {"A2111", "批准国别"},
          {"A21001", "专利类别"}, {"A21004", "批准机构", 19}, {"A21007", "专利所有人", 6}, {"A21011", "当前状态"}},
         6, 0, 4350, kFullWidth},
    };
    pages[5] = {
        {"十三、主要科研成果信息",
         "Select top 8 A19.A1944,A19.A1947,ZB37_A1951.dmcpt AS A1951,ZB38_A1954.dmcpt AS A1954,A19.A1956,A19.A1901,"
         "A19.A1904,GBT13745_A1911.dmcpt AS A1911,GBT7156_A1921.dmcpt AS A1921,A19.A1934,ZB36_A1937.dmcpt AS A1937,"
         "A19.A1941,A19.A19001 from (((((A19 left join ZB37 ZB37_A1951 on A19.A1951=ZB37_A1951.dmcod) LEFT JOIN ZB38 "
         "ZB38_A1954 ON A19.A1954=ZB38_A1954.dmcod) LEFT JOIN GBT13745 GBT13745_A1911 ON "
         "A19.A1911=GBT13745_A1911.dmcod) LEFT JOIN GBT7156 GBT7156_A1921 ON A19.A1921=GBT7156_A1921.dmcod) LEFT JOIN "
         "ZB36 ZB36_A1937 ON A19.A1937=ZB36_A1937.dmcod) where A19.A00 = '{A00}' order by A1934 desc",
         {{"A1944", "成果名称", 7}, {"A1947", "成果编号", 6}, {"A1951", "成果类别"}, {"A1954", "成果水平"},
          {"A1956", "鉴定单位", 7}, {"A1901", "项目名称", 6}, {"A1904", "项目编号", 5}, {"A1911", "学科领域", 5},
          {"A1921", "密级"}, {"A1934", "完成时间"}, {"A1937", "角色"}, {"A1941", "排序"}, {"A19001", "主持人"}},
         8, 0, 0, kFullWidth},
        {"十四、人才培养资助信息",
         "Select top 5 A90.A9001,A90.A9004,A90.A9007,BJB10_A9011.dmcpt AS A9011,A90.A9014,A90.A9017,A90.A9021,"
         "A90.A9024 from A90 LEFT JOIN BJB10 BJB10_A9011 ON A90.A9011=BJB10_A9011.dmcod where A90.A00 = '{A00}' order "
         "by A9021 desc",
         {{"A9001", "人才培养资助项目名称", 14}, {"A9004", "受资助项目名称", 9}, {"A9007", "项目编号", 7},
          {"A9011", "项目执行状态"}, {"A9014", "资助单位(机构)", 18}, {"A9017", "资助金额\n(万元)"},
          {"A9021", "起始日期"}, {"A9024", "终止日期"}},
         5, 0, 4800, kFullWidth},
    };
    pages[6] = {
        {"十五、承担项目（课题）信息",
         "Select top 9 A93.A9301,A93.A9304,ZB34_A9307.dmcpt AS A9307,BJB17_A9311.dmcpt AS A9311,A93.A9314,"
         "FORMAT(A93.A9317,'YYYY.MM') AS A9317,FORMAT(A93.A9321,'YYYY.MM') AS A9321,ZB36_A9324.dmcpt AS A9324,A93.A9327 "
         "from (((A93 left join ZB34 ZB34_A9307 on A93.A9307=ZB34_A9307.dmcod) LEFT JOIN BJB17 BJB17_A9311 ON "
         "A93.A9311=BJB17_A9311.dmcod) LEFT JOIN ZB36 ZB36_A9324 ON A93.A9324=ZB36_A9324.dmcod) where "
         "A93.A00 = '{A00}' order by A9317 desc",
         {{"A9301", "项目(课题)名称", 17}, {"A9304", "编号", 8}, {"A9307", "类别"}, {"A9311", "项目执行状态"},
          {"A9314", "下达单位", 17}, {"A9317", "起始日期"}, {"A9321", "终止日期"}, {"A9324", "角色"},
          {"A9327", "排序"}},
         9, 0, 0, kFullWidth},
        {"十六、家庭成员信息",
         "Select top 4 A36.A3601,GB4761_A3604.dmcpt AS A3604,FORMAT(A36.A3607,'YYYY.MM.DD') AS A3607,A36.A3611,"
         "GB2659_A3617.dmcpt AS A3617,GB3304_A3621.dmcpt AS A3621,ZB64_A3624.dmcpt AS A3624,GB4762_A3627.dmcpt AS "
         "A3627,ZB56_A3641.dmcpt AS A3641 from ((((((A36 LEFT JOIN GB4761 GB4761_A3604 ON A36.A3604=GB4761_A3604.dmcod) "
         "LEFT JOIN GB2659 GB2659_A3617 ON A36.A3617=GB2659_A3617.dmcod) LEFT JOIN GB3304 GB3304_A3621 ON "
         "A36.A3621=GB3304_A3621.dmcod) LEFT JOIN ZB64 ZB64_A3624 ON A36.A3624=ZB64_A3624.dmcod) LEFT JOIN GB4762 "
         "GB4762_A3627 ON A36.A3627=GB4762_A3627.dmcod) LEFT JOIN ZB56 ZB56_A3641 ON A36.A3641=ZB56_A3641.dmcod) where "
         "A36.A00 = '{A00}'",
         {{"A3601", "人员姓名", 5}, {"A3604", "人员与该人关系"}, {"A3607", "出生日期"}, {"A3611", "工作单位及职务", 28},
          {"A3617", "国籍"}, {"A3621", "民族"}, {"A3624", "学历"}, {"A3627", "政治面貌"}, {"A3641", "人员现状"}},
         4, 0, 5250, kFullWidth},
    };
    // Page 7 holds two left-half tables; the right half is filled by AddUnitBlock. Every column
    // here is measured, so ColumnWidths spreads the leftover width over all of them.
    pages[7] = {
        {"十七、专业获奖信息",
         "Select A20.A2001,A20.A2004,A20.A2007,A20.A2011,A20.A2017,A20.A20001,BJB07_A02003.dmcpt AS A02003 from A20 "
         "left join BJB07 BJB07_A02003 on A20.A02003=BJB07_A02003.dmcod where A20.A00 = '{A00}' order by A2001 desc",
         {{"A2001", "获奖日期", 3}, {"A2004", "获奖项目", 6}, {"A2007", "名称", 6}, {"A2011", "授予单位", 6},
          {"A2017", "获奖顺序", 2}, {"A20001", "证书编号", 3}, {"A02003", "获奖级别", 2}},
         8, 0, 0, kHalfWidth},
        {"十八、荣誉称号信息",
         "Select A91.A9101,A91.A9104,BJB07_A9105.dmcpt AS A9105,A91.A9106,A91.A9107 from A91 LEFT JOIN BJB07 "
         "BJB07_A9105 ON A91.A9105=BJB07_A9105.dmcod where A91.A00 = '{A00}' order by A9107 desc",
         {{"A9101", "荣誉称号", 7}, {"A9104", "批准机关(单位)", 10}, {"A9105", "级别", 3}, {"A9106", "证书编号", 9},
          {"A9107", "年份"}},
         5, 0, 4800, kHalfWidth},
    };
    return pages;
}

// Column widths: a measured column gets room for its characters; the rest of the table's width
// goes to the unmeasured columns, or to all columns when every column is measured.
QList<double> ColumnWidths(const FormTable &table)
{
    // Example for table two (width 7050): A2411 measured 14 gives 14*150+100 = 2200 and A24001
    // measured 5 gives 850, so used = 3050. Two columns are unmeasured, rest = 4000, and each of
    // them gets 2000. The widths 2000, 2000, 2200 and 850 add up to 7050.
    QList<double> widths;
    double used = 0;
    int unmeasured = 0;
    for (const FormColumn &c : table.columns) {
        // An unmeasured column starts at 0, so it adds nothing to `used` and is filled in by the
        // second loop.
        widths.append(c.measured > 0 ? c.measured * kCellCharWidth + kCellPadding : 0);
        used += widths.last();
        unmeasured += c.measured > 0 ? 0 : 1;
    }
    const double rest = table.width - used;
    for (int i = 0; i < widths.size(); ++i) {
        // Example with all columns measured (table seventeen): the widths add up to 4900, the rest
        // is 7050 - 4900 = 2150, and each of the seven columns gets about 307 more. With no
        // columns both loops are skipped, so nothing is divided.
        if (unmeasured == 0)
            widths[i] += rest / widths.size();
        else if (table.columns[i].measured == 0)
            widths[i] = rest / unmeasured;
    }
    return widths;
}

// A centred, word-wrapped label. The control is returned by reference so callers can change it
// further, such as hiding it.
ReportControl &AddCentred(ReportDesign &d, const QString &name, const QString &caption, double left, double top,
                          double width, double height, const ReportFont &font)
{
    ReportControl &c = d.addLabel(name, caption, left, top, width, height, font);
    c.alignment = Qt::AlignCenter;
    c.wordWrap = true;
    return c;
}

// A rectangle outline drawn as four separate lines: top, bottom, left and right.
void AddBox(ReportDesign &d, double left, double top, double width, double height)
{
    d.addLine(left, top, left + width, top);
    d.addLine(left, top + height, left + width, top + height);
    d.addLine(left, top, left, top + height);
    d.addLine(left + width, top, left + width, top + height);
}

// Draws one table: the caption above, horizontal rules for the header top, the body top, every row
// boundary and the bottom, then for each column its header label, one empty data label per row,
// and a vertical rule on its right.
void AddTable(ReportDesign &d, const FormTable &t)
{
    d.addLabel(QString(), t.caption, t.left, t.top, t.width, kCaptionHeight, kCaptionFont);
    const double headerTop = t.top + kHeaderTop;
    const double bodyTop = t.top + kTableBodyOffset;
    // Example: a table at top 3450 with 7 rows has its body start at 3450 + kTableBodyOffset and
    // its bottom 7 row pitches lower.
    const double bottom = bodyTop + t.rows * kRowPitch;
    d.addLine(t.left, headerTop, t.left + t.width, headerTop);
    d.addLine(t.left, bodyTop, t.left + t.width, bodyTop);
    d.addLine(t.left, bottom, t.left + t.width, bottom);
    // Inner row rules get names from FormRowLineName so they can be looked up by name later. The
    // outer rules stay unnamed.
    for (int row = 1; row < t.rows; ++row)
        d.addLine(t.left, bodyTop + row * kRowPitch, t.left + t.width, bodyTop + row * kRowPitch,
                  FormRowLineName(t, row));
    const QList<double> widths = ColumnWidths(t);
    double x = t.left;
    d.addLine(x, headerTop, x, bottom);
    for (int i = 0; i < t.columns.size(); ++i) {
        const FormColumn &col = t.columns[i];
        // The header label fills the band between the header rule and the body rule.
        AddCentred(d, QString(), col.caption, x, headerTop, widths[i], kTableBodyOffset - kHeaderTop, kHeaderFont);
        for (int row = 1; row <= t.rows; ++row) {
            // Cell labels are numbered from 1, such as "LblA2407_3" for the third row of column
            // A2407. They are inset 20 twips from the rules, so the width shrinks by 40.
            AddCentred(d, QStringLiteral("Lbl%1_%2").arg(col.field).arg(row), QString(), x + 20,
                       bodyTop + (row - 1) * kRowPitch + 20, widths[i] - 40, kCellHeight, kCellFont);
        }
        x += widths[i];
        d.addLine(x, headerTop, x, bottom);
    }
}

// One row of captions and data labels on a ruled form: (caption, label, caption width, label width).
struct FormCell {
    QString caption;
    QString label;
    double captionWidth;
    double labelWidth;
};

// Lays out cells left to right, each a caption then a value slot, with a vertical rule after each.
// The row's outline is closed at the end because its right edge is known only after the last cell.
void AddFormRow(ReportDesign &d, const QList<FormCell> &cells, double left, double top, double height,
                const ReportFont &captionFont = kFormFont)
{
    double x = left;
    for (const FormCell &cell : cells) {
        AddCentred(d, QString(), cell.caption, x, top, cell.captionWidth, height, captionFont);
        x += cell.captionWidth;
        d.addLine(x, top, x, top + height);
        // A cell with no label name gets no data label but keeps its rules. A zero label width
        // makes the two rules coincide, as in the blank spacer row and the divider captions.
        if (!cell.label.isEmpty())
            AddCentred(d, cell.label, QString(), x + 30, top, cell.labelWidth - 60, height, kValueFont);
        x += cell.labelWidth;
        d.addLine(x, top, x, top + height);
    }
    d.addLine(left, top, left, top + height);
    d.addLine(left, top + height, x, top + height);
    d.addLine(left, top, x, top);
}
// Section heights in twips: the cover is taller than the numbered pages.
constexpr double kCoverHeight = 10400;
constexpr double kPageHeight = 9375;
// The site that issues the form: the region in the title and the two lines of issuing authorities.
const QString kRegionName = QStringLiteral("本市");
const QString kIssuerLine1 = QStringLiteral("专家工作管理办公室");
const QString kIssuerLine2 = QStringLiteral("信息采集中心");

// Single-character labels in a row, `pitch` twips apart.
void AddCharacters(ReportDesign &d, const QString &text, double left, double top, double size, double pitch,
                   const ReportFont &font)
{
    // Each character is its own label, `pitch` apart. Example: the nine-character title at pitch
    // 800 from 3700 puts its last character at 10100, ending at 10700.
    for (int i = 0; i < text.size(); ++i)
        AddCentred(d, QString(), text.mid(i, 1), left + i * pitch, top, size, size * 0.95, font);
}

// The cover: a number field at top right, the spaced-out title, name and work-unit lines with data
// labels, and the issuer lines with the two stacked characters at their right.
ReportDesign CoverDesign()
{
    ReportDesign d(QStringLiteral("RptOstrel0"), kCoverHeight);
    const ReportFont small{QStringLiteral("宋体"), 12, false};
    const ReportFont caption{QStringLiteral("黑体"), 16, false};
    const ReportFont value{QStringLiteral("楷体_GB2312"), 16, false};
    d.addLabel(QString(), QStringLiteral("编号"), 11500, 0, 700, 400, small);
    d.addLine(12200, 400, 14400, 400);
    const ReportFont title{QStringLiteral("黑体"), 26, true};
    AddCharacters(d, kRegionName + QStringLiteral("高级专家信息表"), 3700, 2000, 600, 800, title);
    AddCentred(d, QString(), QStringLiteral("姓  "), 3900, 5000, 700, 500, caption);
    AddCentred(d, QString(), QStringLiteral("名"), 5100, 5000, 500, 500, caption);
    AddCentred(d, QStringLiteral("lblA0101"), QStringLiteral("姓名"), 5800, 5000, 5200, 500, value);
    d.addLine(5800, 5500, 11000, 5500);
    const QStringList unitCaption{QStringLiteral("工"), QStringLiteral("作"), QStringLiteral("单 "), QStringLiteral("位 ")};
    for (int i = 0; i < unitCaption.size(); ++i)
        AddCentred(d, QString(), unitCaption[i], 3900 + i * 400, 6000, 400, 500, caption);
    AddCentred(d, QStringLiteral("lblA01B00"), QStringLiteral("工作单位"), 5800, 6000, 5200, 500, value);
    d.addLine(5800, 6500, 11000, 6500);
    // A second work-unit line and its rule are created hidden. Other code can find them by their
    // names and show them.
    AddCentred(d, QStringLiteral("LblA01B00_2"), QStringLiteral("工作单位"), 5800, 6700, 5200, 500, value).visible = false;
    d.addLine(5800, 7200, 11000, 7200, QStringLiteral("line2")).visible = false;
    AddCharacters(d, kIssuerLine1, 4500, 9000, 400, 420, caption);
    // The second issuer line starts three character pitches further right than the first, and 600
    // twips lower.
    AddCharacters(d, kIssuerLine2, 4500 + 3 * 420, 9600, 400, 420, caption);
    AddCentred(d, QString(), QStringLiteral("印"), 8500, 9000, 400, 380, caption);
    AddCentred(d, QString(), QStringLiteral("制"), 8500, 9600, 400, 380, caption);
    return d;
}

// Page 1: a grid of 600-twip rows starting at 450, with a photo box beside the first four rows.
ReportDesign PersonalDataDesign()
{
    ReportDesign d(QStringLiteral("RptOstrel1"), kPageHeight, QStringLiteral("--1--"));
    d.addLabel(QString(), QStringLiteral("一、基本情况"), 0, 0, 3000, kCaptionHeight, kCaptionFont);
    const double top = 450;
    const double h = 600;
    // The first four rows add up to 12600 twips, leaving 1800 for the photo column. From the fifth
    // row on, each row spans the full 14400.
    const QList<QList<FormCell>> rows{
        {{"姓  名", "LblA0101", 1200, 2100}, {"姓名拼音缩写", "LblA0102", 1500, 1500}, {"性  别", "LblA0104", 900, 1200},
         {"出生日期", "LblA0107", 1200, 3000}},
        {{"民  族", "LblA0117", 1200, 2100}, {"健康状况", "LblA0127", 1500, 1500}, {"婚姻状况", "LblA0131", 900, 1200},
         {"籍贯", "LblA0111", 1200, 3000}},
        {{"户籍所在地", "LblA0181", 1200, 3600}, {"政治面貌", "LblA0141", 1500, 2100}, {"参加时间", "LblA0144", 1200, 3000}},
        {{"出生地", "LblA0114", 1200, 3600}, {"第二党派", "LblA01041", 1500, 2100}, {"参加时间", "LblA01044", 1200, 3000}},
        {{"毕业院校", "LblA0814", 1200, 4800}, {"毕业时间", "LblA0807", 1500, 2100}, {"参加工作日期", "LblA0134", 1500, 3300}},
        {{"有效证件类别", "LblA0183", 1200, 2400}, {"证件号码", "LblA0184", 1200, 3000}, {"专业领域", "LblA01004", 1200, 2100},
         {"从事专业", "LblA01002", 1200, 2100}},
        {{"职务名称", "LblA01006", 1200, 2400}, {"职务级别", "LblA01008", 1200, 3000}, {"技术职称", "LblA01010", 1200, 2100},
         {"职称级别", "LblA01012", 1200, 2100}},
        {{"工作单位及部门        （全称）", "lblA01B00", 1800, 8400}, {"在岗状态", "LblA01020", 1200, 3000}},
        {{"人事关系是否在工作单位", "LblA01024", 2700, 2100}, {"是否留学归国人员", "LblA01026", 2700, 2100},
         {"是否评审专家", "LblA01028", 2700, 2100}},
        {{"", "", 14400, 0}},
        {{"工作单位通讯地址", "LblA3701", 1800, 6000}, {"工作单位邮政编码", "LblA3704", 1800, 1200},
         {"办公电话", "LblA3707A", 1200, 2400}},
        {{"家庭住址   及邮政编码", "lblA3711", 1800, 6000}, {"家庭住址邮政编码", "LblA3714", 1800, 1200},
         {"住宅电话", "LblA3707B", 1200, 2400}},
        {{"移动电话", "LblA3707C", 1800, 3000}, {"电子邮箱", "LblA3708", 1200, 3600}, {"传   真", "LblA37001", 1200, 3600}},
    };
    for (int i = 0; i < rows.size(); ++i)
        AddFormRow(d, rows[i], 0, top + i * h, h);
    // The photo caption sits under the image, which is inset 60 twips inside the same 1800 by 2400
    // box.
    AddCentred(d, QString(), QStringLiteral("照    片"), 12600, top, 1800, 4 * h, kFormFont);
    d.addImage(QStringLiteral("imgPhoto"), 12660, top + 60, 1680, 4 * h - 120);
    AddBox(d, 12600, top, 1800, 4 * h);
    // This must come after the rows are built, since AddFormRow creates LblA0107 with an empty
    // caption.
    d.setCaption(QStringLiteral("LblA0107"), QStringLiteral("年月日"));
    return d;
}

// Page 3's right half under table nine: a boxed free-text area for section ten.
void AddContributionBox(ReportDesign &d)
{
    d.addLabel(QString(), QStringLiteral("十、主要贡献成就信息"), kRightHalf, 5250, kHalfWidth, kCaptionHeight, kCaptionFont);
    // The label is inset 60 twips on every side of the 7050 by 2445 box (6930 = 7050 - 120, 2325 =
    // 2445 - 120). It is top-left aligned and wrapped for long text.
    ReportControl &box = d.addLabel(QStringLiteral("LblGX"), QString(), kRightHalf + 60, 5670, 6930, 2325, kValueFont);
    box.alignment = Qt::AlignLeft | Qt::AlignTop;
    box.wordWrap = true;
    AddBox(d, kRightHalf, 5610, kHalfWidth, 2445);
}

// Page 7's right half: a ruled block of the work unit's fields, 11 rows of 560 twips from 450.
// Each row's widths add up to kHalfWidth, such as 1000+1350+700+1500+1000+1500 = 7050.
void AddUnitBlock(ReportDesign &d)
{
    const double left = kRightHalf;
    d.addLabel(QString(), QStringLiteral("十九、专家工作单位信息"), left, 0, kHalfWidth, kCaptionHeight, kCaptionFont);
    const QList<QList<FormCell>> rows{
        {{"单位代码", "", 1000, 1350}, {"归口", "LblB0157", 700, 1500}, {"单  位\n负责人", "LblB0161", 1000, 1500}},
        {{"单位名称", "LblB0101", 1000, 3050}, {"单位简称", "LblB0104", 1000, 2000}},
        {{"通讯地址", "LblB01002", 1000, 3050}, {"邮政编码", "LblB01004", 1000, 2000}},
        {{"数据库负责部\n门", "LblB01016", 1000, 1350}, {"部 门\n负责人", "LblB01017", 1000, 1350},
         {"专家工作\n负责人", "LblB01018", 1000, 1350}},
        {{"联 系\n电话一", "LblB01007A", 1000, 1350}, {"联 系\n电话二", "LblB01007B", 1000, 1350},
         {"联 系\n电话三", "LblB01007C", 1000, 1350}},
        {{"传真一", "LblB01008A", 1000, 2525}, {"传真二", "LblB01008B", 1000, 2525}},
        {{"单位网址", "LblB01009", 1000, 2525}, {"电子邮箱", "LblB01010", 1000, 2525}},
        {{"[以下专家工作单位填写]", "", kHalfWidth, 0}},
        {{"所 在\n行政区", "LblB0117", 1000, 2525}, {"隶属关系", "LblB0124", 1000, 2525}},
        {{"单位级别", "LblB0127", 1000, 2525}, {"性质类型", "LblB0131", 1000, 2525}},
        {{"所属行业", "LblB0134", 1000, 2525}, {"隶属单位", "LblB0144", 1000, 2525}},
    };
    const double top = 450;
    const double h = 560;
    for (int i = 0; i < rows.size(); ++i)
        AddFormRow(d, rows[i], left, top + i * h, h, kHeaderFont);
    // The unit-code cell was given no label name, so its label is placed here by hand. It uses the
    // same 30-twip inset as AddFormRow (1000 + 30 and 1350 - 60) and keeps its own caption.
    AddCentred(d, QStringLiteral("LblB01001"), QStringLiteral("无需填写"), left + 1030, top, 1290, h, kValueFont);
}
} // namespace

// The table list is built on the first call only and shared by every later call. Pages 0 and 1
// give empty lists.
const QList<FormTable> &FormTables(int page)
{
    static const QList<QList<FormTable>> tables = BuildTables();
    return tables.at(page);
}

// Example: row 2 of table two, whose first column is A2404, gives "LineA2404Row2". AddTable uses
// the same function, so any code calling it with the same table gets the same name.
QString FormRowLineName(const FormTable &table, int row)
{
    return QStringLiteral("Line%1Row%2").arg(table.columns.first().field).arg(row);
}

QString FormPageCaption(const ReportDesign &design)
{
    // Only the name's last character is read. That is the whole page number for single-digit
    // pages: "RptOstrel0" gives the cover caption, "RptOstrel5" gives page 5.
    const QString number = design.name().right(1);
    return number == QLatin1String("0") ? QStringLiteral("封面") : QStringLiteral("第%1页").arg(number);
}

// Page 0 returns the cover, page 1 the personal-data page, and every other page is built from its
// tables plus the extra block on pages 3 and 7.
ReportDesign CreateFormDesign(int page)
{
    // A page number out of range throws instead of returning an empty design.
    if (page < 0 || page >= kFormPageCount)
        throw std::out_of_range("no collection-form page " + std::to_string(page));
    if (page == 0)
        return CoverDesign();
    if (page == 1)
        return PersonalDataDesign();
    // Each numbered page is named "RptOstrel<page>" and given the text "--<page>--", matching the
    // naming of pages 0 and 1.
    ReportDesign d(QStringLiteral("RptOstrel%1").arg(page), kPageHeight, QStringLiteral("--%1--").arg(page));
    for (const FormTable &table : FormTables(page))
        AddTable(d, table);
    if (page == 3)
        AddContributionBox(d);
    if (page == 7)
        AddUnitBlock(d);
    return d;
}
