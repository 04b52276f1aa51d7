#pragma once
// Packing a folder into one package file and unpacking it again, with libarchive.
// Packages are ZIP archives (whatever their extension) with UTF-8 member names. The unpacker reads
// ZIP alone, with libarchive's built-in code only (no outside decompressor is ever started); real
// ARJ archives are refused, since libarchive cannot read them. Failures raise DbError with a text
// for the user.
#include <QString>
#include <QStringList>

// A size as messages give it: in bytes below 1 MB, else in MB.
QString SizeText(qint64 bytes);

// Writes every plain file of the added folders, under its bare name, into one ZIP archive.
class ArchivePacker {
public:
    // Starts an empty list of files.
    void clearFiles() { m_files.clear(); }
    // Adds every plain file directly inside the folder; returns how many were added.
    int addFolderFiles(const QString &folder);
    void setArchivePath(const QString &path) { m_archivePath = path; }
    // Writes the archive. The file appears complete or not at all; an existing file is replaced.
    void pack() const;

private:
    QStringList m_files;
    QString m_archivePath;
};

// Bounds on what one package may unpack to, so a hostile archive cannot fill the disk.
struct ArchiveLimits {
    qint64 maxMemberBytes = qint64(512) << 20;  // each member but the photos
    qint64 maxTotalBytes = qint64(2) << 30;
    // Directories and the traces other systems' archivers add (__MACOSX/, ._*, .DS_Store, Thumbs.db)
    // are not unpacked and do not count.
    int maxMembers = 100000;
    qint64 maxPhotoBytes = qint64(512) << 20;  // each member named *.jpg or *.jpeg, in any case
    // Unpacking stops before the disk holding the target has less than this left.
    qint64 keepFreeBytes = qint64(64) << 20;
};

// Unpacks every member of an archive into a folder under its bare name, replacing files of the
// same name. Absolute paths, "..", links, devices, two members of the same bare name (without
// regard to case, as the database compares names) and archives over the limits are refused; the
// members land in a hidden staging folder first, so a refused archive leaves the folder as it was.
class ArchiveUnpacker {
public:
    void setArchivePath(const QString &path) { m_archivePath = path; }
    void setTargetFolder(const QString &folder) { m_targetFolder = folder; }
    void setLimits(const ArchiveLimits &limits) { m_limits = limits; }
    // Unpacks only the member of this bare name (the first one, any case), skipping the rest; "" for all.
    void setOnlyMember(const QString &name) { m_onlyMember = name; }
    // A member whose bare name equals one of these but for the case is written under this spelling.
    void setKnownNames(const QStringList &names) { m_knownNames = names; }
    // Returns the names written, in archive order.
    QStringList unpack() const;

private:
    QString m_archivePath;
    QString m_targetFolder;
    QString m_onlyMember;
    QStringList m_knownNames;
    ArchiveLimits m_limits;
};
