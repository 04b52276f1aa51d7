#pragma once
// Work on files that a kill or a failure must never leave half done: the photos of an import, the
// swap of a restore. Each leaves its traces under fixed names beside the files it changes, so the
// next start can finish or undo it (RecoverInterruptedWork).
#include "app/SharedRoutines.h"

#include <QString>

class Connection;

// The permissions a new file or folder gets from the user's umask.
void ApplyUmaskMode(const QString &path, bool folder);
// Gives `path` the permissions of `model` when that exists, else those of the user's umask.
void ApplyModeOf(const QString &path, const QString &model, bool folder);

// Names used by a restore beside Dravik.mdb and ExpertPhotos in the program folder.
struct RestorePaths {
    explicit RestorePaths(const QString &programFolder);
    QString database, stagedDatabase, previousDatabase;
    QString photos, stagedPhotos, previousPhotos;
};

// The photos of an import: copied beside the photo folder before the merge commits, moved in after.
// A start after a kill moves them in when the merge was committed, and removes them otherwise.
class PhotoStaging {
public:
    explicit PhotoStaging(const QString &photoFolder);
    ~PhotoStaging();
    PhotoStaging(const PhotoStaging &) = delete;
    PhotoStaging &operator=(const PhotoStaging &) = delete;

    // Copies the chosen persons' photos of the unpacked package (`persons`: the identifiers as stored,
    // which name the copies); raises DbError on a failure.
    void stage(const QString &packageFolder, const Collection &persons);
    // Inside the merge's transaction: records this staging in the database, so that a start after a
    // kill knows whether the merge was committed.
    void recordIn(Connection &db) const;
    // After the commit: moves the photos into the photo folder; false after telling the user.
    bool moveIn();

private:
    QString m_photoFolder;
    QString m_folder;  // empty until staged
    QString m_token;
};

// Start-up: finishes or undoes an interrupted restore and import in the program folder and removes
// what they left behind. Needs no window; the database file must not be open yet.
void RecoverInterruptedWork(const QString &programFolder);

// Start-up, after the database path is known and before the database is opened: recovers the
// interrupted work (above) and warns when PRAGMA quick_check finds Dravik.mdb damaged.
void CheckFilesAtStart(const QString &programFolder);

// Before a backup or an import: false (after telling the user under `title`) when the open
// database fails PRAGMA quick_check, so a damaged file is neither backed up nor merged into.
bool RequireIntactDatabase(const QString &title);
