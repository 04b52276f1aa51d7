#pragma once
// Start-up and the program-wide state.
#include <QString>

class Connection;
class FrmMain;

// Program-wide globals: written at start-up and by the few writers named beside them.
extern int gintEdition;          // 1 unit edition, 2 individual, 3 award-nominee recommendation
extern bool gblnShowUnitTree;
extern QString gstrVersion;      // "单位版"
extern int gintListType;         // 1 the selected unit's persons, 2 with all units below it
extern int gintOrderType;        // 1 by unit code then order number, 2 by order number only
extern Connection gcnnDatabase;
extern FrmMain *gfrmMain;
extern QString gstrPhotoPath;    // program folder + "/ExpertPhotos", set when the main window loads
extern QString gstrUnitCode;     // DmCod of the own unit, "" when none
extern QString gstrUnitName;     // its name, trimmed

inline constexpr char kProductName[] = "WelvarinV1.0";

// The program folder: WELVARIN_HOME when set, else the executable's folder.
QString ProgramFolder();
// A path inside the program folder.
QString ProgramPath(const QString &name);

// Opens gcnnDatabase on Dravik.mdb in the program folder; tells the user and returns false when it cannot.
bool OpenDatabase();
// The data version from table Version, "" when the table has no row. Raises DbError when the table is missing.
QString ReadDataVersion();
// One value of a profile-format file, "" when absent.
QString ReadIniValue(const QString &section, const QString &key, const QString &path);
// Sets gintListType and gintOrderType from PersonList.Ini (defaults 1 and 2).
void ReadListSettings();

// The entry routine: runs the program and returns its exit code. Needs a QApplication.
int Main();
