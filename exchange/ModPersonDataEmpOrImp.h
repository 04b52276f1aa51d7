#pragma once
// The exchange package: writing the chosen persons' data into one package file, unpacking a
// received package, and the checks the import makes on what it unpacked.
#include "app/SharedRoutines.h"
#include "data/Database.h"
#include "exchange/Archive.h"

#include <QList>
#include <QString>

// One information set that travels in a package.
struct InfoTableEntry {
    QString tableName;    // also the member's name without ".xml"
    QString description;
    int orderKind = 0;    // 0: ordered by person; 1: by person and then by the column {tableName}99
};
using InfoTableList = QList<InfoTableEntry>;

// Title of the import's messages when the caller names none.
inline const QString kImportTitle = QStringLiteral("数据接收");

// The text for a failure's message box: a database failure (SQLite's text and the statement) goes
// to the log behind the Chinese sentence `what`; a refusal that is already a sentence for the user
// is shown as it is.
QString ExchangeFailureText(const QString &what, const DbError &failure);

// Removes a working folder of the export or import with everything in it; true when it is gone. A
// link or file standing in its place is removed itself, never what a link points to.
bool RemoveWorkingFolder(const QString &folder);

// Fills `list` from S_InfoTable in the order of the table names, followed by "B01".
// Tells the user and returns false when S_InfoTable has no rows.
bool LoadInfoTables(InfoTableList &list);

// Writes the package of the chosen persons (A00 identifiers) to targetPath. A failure is shown
// to the user after the temporary folder "outTemp" has been removed; the result is then false.
bool WritePackage(const QString &targetPath, const Collection &persons);

// Empties `folder` and unpacks the package into it. A refused or unreadable package is shown to
// the user under `title` and the folder is removed, so none of its data stays; the result is then false.
bool UnpackToFolder(const QString &packagePath, const QString &folder, const QString &title = kImportTitle);

// What a package listing `persons` persons may unpack to, with `infoTables` information sets: the
// members it can hold (each set, the fixed members, a photo per person, a margin) and their sizes.
// The export holds its packages to the same bounds, so whatever it writes can be imported.
ArchiveLimits PackageLimits(int persons, int infoTables);

// True when the first version row of the unpacked package carries "EF".
bool CheckPackageVersion(const QString &folder, const QString &title = kImportTitle);

// The trimmed level code of the unit `unitCode` in the package's B01.xml; "" when it is not there.
// Raises DbError when the file is no readable recordset, so a merge that calls it stops whole.
QString PackageLevCod(const QString &unitCode, const QString &b01XmlPath);

// The order number after the highest A01098 in the database.
qlonglong NextPersonOrderNo();

// Replaces the chosen persons with their rows of every information set in the unpacked package,
// numbered after the persons left and placed under `targetLevCod`. Every member is read and checked
// before anything is deleted: false (after telling the user, nothing changed) when a member is
// missing or unreadable, a chosen person has not exactly one A01 row, a value does not fit its
// column, or a rewritten unit code would exceed 15 characters. `storedIds` receives the chosen
// identifiers as stored, spelt as the package's A01 rows spell them.
bool MergePersons(const QString &folder, const Collection &persons, const QString &targetLevCod,
                  Collection *storedIds = nullptr);

// Grafts the package's unit tree under `targetLevCod`, replacing units of the same codes.
// False (after telling the user) when the unit member is missing or unreadable, or when the
// package has no units and no unit with the target code exists to take its persons.
bool MergeUnits(const QString &folder, const QString &targetLevCod);

// The whole merge: persons and units in one transaction, so a refusal or failure anywhere leaves
// the database as it was (DbError passes to the caller after the rollback). The photos are staged
// before and moved in after the commit; a chosen person's photo (named after the identifier in any
// case, .jpg or .jpeg) is never left out. True when everything was merged.
bool MergePackage(const QString &folder, const Collection &persons, const QString &targetLevCod);
