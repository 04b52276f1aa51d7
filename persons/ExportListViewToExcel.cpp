#include "persons/ExportListViewToExcel.h"

#include "app/MessageBox.h"
#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"

#include <QApplication>
#include <QFile>
#include <QDesktopServices>
#include <QDir>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTreeView>
#include <QUrl>

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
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

    // The columns of the list are text, as wide as their content; the rest of the sheet is left alone,
    // so that the sheet's used range is the list.
    const QList<double> widths = ColumnWidths(rows);
    for (int c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], text);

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

QString DefaultWorkbookName(const QString &unitName, const QDate &date)
{
    QString unit = unitName.trimmed();
    // Characters a file name cannot hold on this or on other systems the file may travel to.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : unit)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    return unit.isEmpty() ? QStringLiteral("人员列表_%1.xlsx").arg(day)
                          : QStringLiteral("%1_人员列表_%2.xlsx").arg(unit, day);
}

void ExportListViewToExcel(QTreeView *listView, bool tickedOnly, const QString &unitName)
{
    const QString title = QStringLiteral("输出到 Excel");
    const QString suggested = QDir(GetMyDocumentsPath()).filePath(DefaultWorkbookName(unitName, QDate::currentDate()));
    QString path = ChooseFile({FileDialogRequest::Save, title, suggested, QStringLiteral("Excel 工作簿 (*.xlsx)")});
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    if (QFileInfo::exists(path)
        && MsgBox(QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QDir::toNativeSeparators(path)), title,
                  MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Second) != MsgResult::Yes)
        return;
    {
        const WaitCursor wait;
        // Written beside the target and renamed over it: a failure leaves the old file and no half workbook.
        QTemporaryFile part(path + QStringLiteral(".XXXXXX"));
        if (!part.open())
            throw std::runtime_error(QStringLiteral("不能写入文件 %1：%2")
                                         .arg(QDir::toNativeSeparators(path), part.errorString())
                                         .toStdString());
        part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
        part.close();
        WriteListViewWorkbook(listView, tickedOnly, part.fileName());
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(part.fileName()).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
        if (error)
            throw std::runtime_error(QStringLiteral("不能写入文件 %1：%2")
                                         .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error.message()))
                                         .toStdString());
        part.setAutoRemove(false);  // it has become the workbook
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MsgBox(QStringLiteral("列表已写入文件 %1，但本机没有能打开它的电子表格程序。").arg(QDir::toNativeSeparators(path)),
               title, MsgIcon::Information);
}
