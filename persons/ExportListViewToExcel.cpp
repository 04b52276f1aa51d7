#include "persons/ExportListViewToExcel.h"

#include "app/MessageBox.h"
#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"

#include <QApplication>
#include <QFile>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Excel's widest column, in characters.
constexpr double kMaxColumnWidth = 255;

struct WorkbookCloser {
    void operator()(lxw_workbook *workbook) const { workbook_close(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookCloser>;

[[noreturn]] void throwWriteError(const QString &path, lxw_error error)
{
    throw std::runtime_error(
        QStringLiteral("不能写入文件 %1：%2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error)))
            .toStdString());
}

// The cell texts of the sheet, row by row, header first.
QList<QStringList> SheetRows(const QAbstractItemModel *model, bool tickedOnly)
{
    QList<QStringList> rows;
    QStringList header;
    if (tickedOnly)
        header << QStringLiteral("序号");
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c)
        header << model->headerData(c, Qt::Horizontal).toString();
    rows << header;
    for (int i = 0; i < model->rowCount(); ++i) {
        if (tickedOnly && model->index(i, 0).data(Qt::CheckStateRole).toInt() != Qt::Checked)
            continue;
        QStringList row;
        if (tickedOnly)
            row << QString::number(rows.size());
        for (int c = 0; c < columns; ++c)
            row << model->index(i, c).data().toString().trimmed();
        rows << row;
    }
    return rows;
}

// Column width in characters as a spreadsheet counts them: full-width characters take two.
double TextWidth(const QString &text)
{
    double width = 0;
    for (const QChar c : text)
        width += IsDoubleByte(c) ? 2 : 1;
    return width;
}

QList<double> ColumnWidths(const QList<QStringList> &rows)
{
    QList<double> widths(rows.first().size(), 0);
    for (const QStringList &row : rows)
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], TextWidth(row[c]));
    for (double &w : widths)
        w = std::min(w + 2, kMaxColumnWidth);  // room for the cell margins
    return widths;
}

} // namespace

void WriteListViewWorkbook(QTreeView *listView, bool tickedOnly, const QString &path)
{
    const QList<QStringList> rows = SheetRows(listView->model(), tickedOnly);
    WorkbookPtr workbook(workbook_new(QFile::encodeName(path).constData()));
    if (!workbook)
        throwWriteError(path, LXW_ERROR_CREATING_XLSX_FILE);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format *text = workbook_add_format(workbook.get());
    format_set_num_format_index(text, 49);  // the built-in text format "@"

    // Every column of the sheet is text, the filled ones as wide as their content.
    const QList<double> widths = ColumnWidths(rows);
    for (int c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], text);
    worksheet_set_column(sheet, lxw_col_t(widths.size()), LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, text);

    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const lxw_error error = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                                           rows[r][c].toUtf8().constData(), text);
            if (error != LXW_NO_ERROR)
                throwWriteError(path, error);
        }
    }
    worksheet_set_selection(sheet, 0, 0, 0, 0);
    const lxw_error error = workbook_close(workbook.release());
    if (error != LXW_NO_ERROR)
        throwWriteError(path, error);
}

void ExportListViewToExcel(QTreeView *listView, bool tickedOnly)
{
    QString path;
    {
        const WaitCursor wait;
        // The folder stays: the user works on the workbook after this routine returns.
        QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("welvarin-XXXXXX")));
        if (!folder.isValid())
            throw std::runtime_error(QStringLiteral("不能建立临时文件夹：%1").arg(folder.errorString()).toStdString());
        folder.setAutoRemove(false);
        path = folder.filePath(QStringLiteral("人员列表.xlsx"));
        WriteListViewWorkbook(listView, tickedOnly, path);
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MsgBox(QStringLiteral("列表已写入文件 %1，但本机没有能打开它的电子表格程序。").arg(QDir::toNativeSeparators(path)),
               QStringLiteral("输出到 Excel"), MsgIcon::Information);
}
