#pragma once
// Backups of the database and its photo folder, and putting a backup back in place.
// A backup is the file X.mdb with the photo folder X照片文件 beside it.
#include <QString>
#include <QStringList>

class Connection;

// The photo folder of a backup: the file name without its last four characters, then "照片文件".
QString BackupPhotoFolder(const QString &backupPath);

// Writes a consistent copy of the open database to `target` with SQLite's backup API. The copy is
// made beside the target and renamed over it at the end, so a failure leaves no half-written file.
// A failed write is told as "不能写入文件 {target}", or as `failureText` when the target is no file
// the user knows.
void CopyLiveDatabase(Connection &source, const QString &target, const QString &failureText = QString());

// Names of the files in `from` that `to` holds already.
QStringList ClashingFiles(const QString &from, const QString &to);
// Copies `source` to `dest`, replacing a file of that name. A failure names the folder
// `shownFolder` (the one the user knows when `dest` lies in a temporary folder) and why, where clear.
void CopyFileReplacing(const QString &source, const QString &dest, const QString &shownFolder);
// Copies the plain files of `from` into `to`, creating it; files of the same name are replaced.
// Symbolic links and special files are left out. A missing `from` copies nothing. Failures name
// `shownTo` instead of `to` when given.
void CopyFolderFiles(const QString &from, const QString &to, const QString &shownTo = QString());

// Backs up Dravik.mdb (through gcnnDatabase) and ExpertPhotos to `path`. Without replace, photos
// already in the backup's photo folder are refused before anything is written.
void WriteBackup(const QString &path, bool replace);

// Reads a backup without changing anything: it must be an intact database holding every table and
// column the program uses (MissingSchemaPart). Returns whether its table B01 holds a row (a backup
// of the unit edition). Otherwise raises std::runtime_error with the message for the user, naming
// the file and, where known, what it lacks.
bool ReadBackupEdition(const QString &path);

// Failures of WriteBackup and RestoreBackup raise std::runtime_error with the user's message;
// a DbError carries SQLite's technical text.

// Replaces Dravik.mdb with the backup and merges the backup's photos into ExpertPhotos (photos of
// the same name replaced, the others kept). gcnnDatabase is closed for the swap and reopened on the
// restored file. Any failure puts the previous database and photos back, reopens gcnnDatabase on
// them and raises the failure.
void RestoreBackup(const QString &backupPath);
