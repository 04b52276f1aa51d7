// Writes PNG pictures of the person editor's tabs and of a row form, for a look by eye:
//   WELVARIN_BUILD_DIR=<build> xvfb-run -a -s "-screen 0 1280x800x24" <build>/editor_screenshots <folder>
#include "TestSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "editor/FrmPersonEditor.h"
#include "editor/RecordForm.h"
#include "editor/SetGrid.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTableWidget>
#include <QStackedWidget>
#include <QTimer>

namespace {
const QString kId = QStringLiteral("00000000-0000-0000-0000-000000000001");

void storeSample()
{
    gcnnDatabase.execute(QStringLiteral(
        "insert into A01 (A00, A0101, A0102, A0104, A0107, A0117, A0127, A0131, A0134, A0141, A0144, A0183, A0184, "
        "A01010, A01020, A01024, A01028, A01098) values ('%1', '王建国', 'WJG', '1', '1962-10-01', '01', '1', '20', "
        "'1984-07-01', '01', '1985-06-01', '01', '110101196210014514', '110', '1', 1, 1, 1)").arg(kId));
    const char *rows[][3] = {{"1984-07-01", "1992-12-31", "北京某研究所"},
                             {"1993-01-01", "2005-06-30", "某大学化学系"},
                             {"2005-07-01", "", "某科学院化学研究所"}};
    int order = 0;
    for (const auto &r : rows)
        gcnnDatabase.execute(QStringLiteral("insert into A16 (A00, A1601, A1604, A1607, A1614, A1621, A1699) values "
                                            "('%1', '%2', nullif('%3', ''), '%4', '研究员', '1', %5)")
                                 .arg(kId, QLatin1String(r[0]), QLatin1String(r[1]), QString::fromUtf8(r[2]))
                                 .arg(++order));
}

void grab(QWidget *widget, const QString &folder, const QString &name)
{
    QApplication::processEvents();
    widget->grab().save(QDir(folder).filePath(name));
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    ProgramFolderFixture program;
    program.openDatabase();
    storeSample();
    FrmPersonEditor editor(gcnnDatabase, 3, kId, program.file(QStringLiteral("ExpertPhotos")));
    editor.load();
    editor.show();
    grab(&editor, folder, QStringLiteral("basic.png"));
    editor.pages()->setCurrentIndex(1);
    grab(&editor, folder, QStringLiteral("contact.png"));
    editor.pages()->setCurrentIndex(2);
    grab(&editor, folder, QStringLiteral("photo.png"));
    editor.pages()->setCurrentWidget(editor.setGrid(QStringLiteral("A16")));
    grab(&editor, folder, QStringLiteral("set_A16.png"));
    SetGrid *grid = editor.setGrid(QStringLiteral("A16"));
    grid->grid()->selectRow(1);
    QTimer::singleShot(0, [folder] {
        QWidget *row = QApplication::activeModalWidget();
        grab(row, folder, QStringLiteral("row_A16.png"));
        row->hide();
    });
    grid->editRow();
    return 0;
}
