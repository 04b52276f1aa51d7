#pragma once
// Reduced copies of the database for a subordinate unit or for one expert: the cut of the copy,
// the shift of the unit codes and the photos that go with the copy.
#include <QString>
#include <QStringList>

class Connection;

// What one distribution hands down: the persons of one level-2 unit (its subtree shifted to the
// top), or every record of the chosen person's name and birth date, without any units.
struct DistributionSubject {
    enum Kind { Unit, Expert } kind = Unit;
    QString name;      // unit name, or person name
    QString prefix;    // Unit: the unit's level code
    QString personId;  // Expert: the A00 of the person chosen in the list
};

// The code with its trailing "0" removed, padded with "0" to the next multiple of three characters.
QString UnitCodePrefix(const QString &unitCode);

// "{name}下发文件.mdb": the working copy's name and the file name the save dialog proposes.
QString DistributionFileName(const QString &name);
// The photo folder beside `targetPath`: "{folder}/{name}下发文件照片文件".
QString DistributionPhotoFolder(const QString &targetPath, const QString &name);

// Deletes from the copy everything the subject does not keep and shifts the remaining unit codes,
// all in one transaction. Rows of the person tables go with their A01 rows by the cascade.
// Throws, leaving the copy as it was, when the cut copy does not hold exactly the unit's persons, or
// lacks the chosen expert.
void CutCopy(Connection &copy, const DistributionSubject &subject);

// The identifiers of the persons a database holds.
QStringList PersonIds(Connection &db);

// Copies "{A00}.jpg" of each person from `photoFolder` into `target` (created when missing),
// replacing files of the same name; persons without a photo are passed over.
void CopyPersonPhotos(const QStringList &personIds, const QString &photoFolder, const QString &target);
