#include "persons/ExportListViewToExcel.h"

#include "app/MessageBox.h"
#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"
#include "exchange/WriteFailure.h"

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
#include <cerrno>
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

// The list rows that go into the sheet: all, or the ticked ones.
QList<int> ExportedRows(const QAbstractItemModel *model, bool tickedOnly)
{
    QList<int> rows;
    for (int i = 0; i < model->rowCount(); ++i)
        if (!tickedOnly || model->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            rows << i;
    return rows;
}

// The cells of one sheet row: the header for row -1, else list row `row`, numbered `number` when
// ticked-only.
QStringList SheetRow(const QAbstractItemModel *model, int row, bool tickedOnly, int number)
{
    QStringList cells;
    if (tickedOnly)
        cells << (row < 0 ? QStringLiteral("序号") : QString::number(number));
    for (int c = 0; c < model->columnCount(); ++c)
        cells << (row < 0 ? model->headerData(c, Qt::Horizontal).toString()
                          : model->index(row, c).data().toString().trimmed());
    return cells;
}

// Column width in characters as a spreadsheet counts them: full-width characters take two.
double TextWidth(const QString &text)
{
    double width = 0;
    for (const QChar c : text)
        width += IsDoubleByte(c) ? 2 : 1;
    return width;
}

} // namespace

void WriteListViewWorkbook(QTreeView *listView, bool tickedOnly, const QString &path)
{
    const QAbstractItemModel *model = listView->model();
    const QList<int> rows = ExportedRows(model, tickedOnly);
    // The widths come from a first pass; the rows are then written one by one, so that a list of
    // 100,000 persons never has all its cells in memory twice.
    QList<double> widths;
    for (qsizetype r = -1; r < rows.size(); ++r) {
        const QStringList cells = SheetRow(model, r < 0 ? -1 : rows[r], tickedOnly, int(r + 1));
        widths.resize(cells.size(), 0);
        for (qsizetype c = 0; c < cells.size(); ++c)
            widths[c] = std::max(widths[c], TextWidth(cells[c]));
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    WorkbookPtr workbook(workbook_new_opt(QFile::encodeName(path).constData(), &options));
    if (!workbook)
        throwWriteError(path, LXW_ERROR_CREATING_XLSX_FILE);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format *text = workbook_add_format(workbook.get());
    format_set_num_format_index(text, 49);  // the built-in text format "@"

    // The columns of the list are text, as wide as their content; the rest of the sheet is left alone,
    // so that the sheet's used range is the list.
    for (qsizetype c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[c] + 2, kMaxColumnWidth),
                             text);  // + 2: room for the cell margins

    for (qsizetype r = -1; r < rows.size(); ++r) {
        const QStringList cells = SheetRow(model, r < 0 ? -1 : rows[r], tickedOnly, int(r + 1));
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const lxw_error error = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                                           cells[c].toUtf8().constData(), text);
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
            throw std::runtime_error(WriteFailureMessage(QStringLiteral("不能写入文件 %1").arg(QDir::toNativeSeparators(path)),
                                                         path, part.errorString(), errno)
                                         .toStdString());
        part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
        part.close();
        WriteListViewWorkbook(listView, tickedOnly, part.fileName());
        const QString failure = RenameReplacing(part.fileName(), path);
        if (!failure.isEmpty())
            throw std::runtime_error(WriteFailureMessage(QStringLiteral("不能写入文件 %1").arg(QDir::toNativeSeparators(path)),
                                                         path, failure, errno)
                                         .toStdString());
        part.setAutoRemove(false);  // it has become the workbook
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MsgBox(QStringLiteral("列表已写入文件 %1，但本机没有能打开它的电子表格程序。").arg(QDir::toNativeSeparators(path)),
               title, MsgIcon::Information);
}
