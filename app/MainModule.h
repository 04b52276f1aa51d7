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

// The program folder, where the database, the photos and everything the program writes live:
// WELVARIN_HOME when set; else the executable's folder (the build folder, a portable copy), unless the
// program runs installed (see RunsInstalled), then the user's data folder ~/.local/share/welvarin.
QString ProgramFolder();
// A path inside the program folder.
QString ProgramPath(const QString &name);
// True when the executable runs from an installation: its folder is not writable, or it holds no
// database while the shipped files lie in ../share/welvarin (an installation run by root).
bool RunsInstalled();
// The folder of the help pages: where they are installed, or the program folder when not installed.
QString HelpFolder();
// First start of an installed program: makes the program folder with a copy of the shipped empty
// database and an empty photo folder; an existing database is never replaced. Tells the user and
// returns false when the folder cannot be made.
bool PrepareProgramFolder();

// Opens gcnnDatabase on Dravik.mdb in the program folder; tells the user and returns false when it
// cannot (a damaged file with the way to put a backup back by hand).
bool OpenDatabase();
// Whether the open gcnnDatabase holds every table and column the program uses; otherwise tells the
// user which one is missing and how to put a backup back, and returns false.
bool DatabaseIsComplete();
// The data version from table Version, "" when the table has no row. Raises DbError when the table is missing.
QString ReadDataVersion();
// One value of a profile-format file, "" when absent.
QString ReadIniValue(const QString &section, const QString &key, const QString &path);
// Sets gintListType and gintOrderType from PersonList.Ini (defaults 1 and 2).
void ReadListSettings();

// The entry routine: runs the program and returns its exit code. Needs a QApplication.
int Main();
