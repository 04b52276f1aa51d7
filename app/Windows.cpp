#include "app/Windows.h"

#include "app/ChildWindow.h"
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "app/WidgetRoutines.h"
#include "app/dlgBrowseOption.h"
#include "app/FrmHelp.h"
#include "app/frmAbout.h"
#include "data/Database.h"
#include "exchange/FrmDataBackUp.h"
#include "exchange/frmDataEmport.h"
#include "exchange/frmDataImport.h"
#include "exchange/frmDataSend.h"
#include "persons/frmPersonOrder.h"
#include "persons/frmPersonWh.h"
#include "printing/frmPersonApplyOut.h"
#include "units/frmUnitCodEdit.h"
#include "units/frmUserUnitSet.h"

#include <cstdlib>

namespace {
// Ends the program at once: nothing else runs, and the database is closed first.
[[noreturn]] void EndProgramNow()
{
    gcnnDatabase.close();
    std::_Exit(0);
}
} // namespace

ChildWindow *CreatePersonWindow()
{
    auto *window = new frmPersonWh;
    QObject::connect(window, &frmPersonWh::programEndRequested, [] { EndProgramNow(); });
    return window;
}
ChildWindow *CreatePersonOrderWindow() { return new frmPersonOrder; }
ChildWindow *CreateUnitCodEditWindow() { return new frmUnitCodEdit; }
ChildWindow *CreateDataEmportWindow() { return new frmDataEmport; }
ChildWindow *CreateDataImportWindow() { return new frmDataImport; }
ChildWindow *CreatePersonApplyOutWindow()
{
    return new frmPersonApplyOut;
}

void ShowUserUnitSet(const QString &deptId, QWidget *owner)
{
    frmUserUnitSet window(owner);
    window.DeptID = deptId;
    QObject::connect(&window, &frmUserUnitSet::programEndRequested, [] { EndProgramNow(); });
    window.loadWindow();
    if (!window.Occurerror)
        ExecModal(window);
}
void ShowBrowseOption(QWidget *owner)
{
    dlgBrowseOption dialog(owner);
    ExecModal(dialog);
}
void ShowDataSend(QWidget *owner)
{
    frmDataSend window(owner);
    try {
        window.loadWindow();
    } catch (const DbError &e) {
        MsgBox(e.description(), window.windowTitle(), MsgIcon::Critical);
        return;
    }
    ExecModal(window);
}
void ShowDataBackup(bool backup, QWidget *owner)
{
    FrmDataBackUp window(owner);
    window.useHalf(backup);
    QObject::connect(&window, &FrmDataBackUp::programEndRequested, [] { EndProgramNow(); });
    ExecModal(window);
}
void ShowAbout(QWidget *owner)
{
    frmAbout about(owner);
    ExecModal(about);
}
void ShowHelp(QWidget *owner)
{
    ShowEditionHelp(owner);
}
