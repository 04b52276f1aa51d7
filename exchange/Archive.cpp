#include "exchange/Archive.h"

#include "app/Log.h"
#include "app/SharedRoutines.h"
#include "data/Database.h"
#include "exchange/WriteFailure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QHash>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <limits>
#include <memory>

namespace {

using ArchivePtr = std::unique_ptr<archive, int (*)(archive *)>;
constexpr qint64 kChunk = 64 * 1024;

QString archiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("未知错误");
}

// ---- packing ----

QString cannotWrite(const QString &archivePath, const QString &detail, int error)
{
    return WriteFailureMessage(QStringLiteral("不能写入数据包 %1").arg(QDir::toNativeSeparators(archivePath)), archivePath,
                               detail, error);
}

QString cannotWrite(const QString &archivePath, archive *a)
{
    return cannotWrite(archivePath, archiveError(a), archive_errno(a));
}

la_ssize_t writeToSaveFile(archive *a, void *client, const void *buffer, size_t length)
{
    auto *file = static_cast<QSaveFile *>(client);
    const qint64 written = file->write(static_cast<const char *>(buffer), qint64(length));
    if (written < 0) {
        const int error = errno != 0 ? errno : EIO;
        archive_set_error(a, error, "%s", file->errorString().toLocal8Bit().constData());
        return -1;
    }
    return la_ssize_t(written);
}

void writeMember(archive *a, const QString &path, const QString &archivePath)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw DbError(FailureMessage(QStringLiteral("不能读取文件 %1。").arg(QDir::toNativeSeparators(path)), in.errorString()));
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), QFileInfo(path).fileName().toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), in.size());
    archive_entry_set_mtime(entry.get(), QFileInfo(path).lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
        throw DbError(cannotWrite(archivePath, a));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw DbError(FailureMessage(QStringLiteral("不能读取文件 %1。").arg(QDir::toNativeSeparators(path)), in.errorString()));
        if (archive_write_data(a, chunk.constData(), size_t(chunk.size())) < 0)
            throw DbError(cannotWrite(archivePath, a));
    }
}

// ---- unpacking ----

// The text of valid UTF-8 bytes; a null text when they are not valid UTF-8.
QString fromStrictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return decoder.hasError() || text.contains(QChar::ReplacementCharacter) ? QString() : text;
}

// Decodes a name in the Chinese code page; a null text when the bytes are not CP936.
QString fromCp936(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "CP936");
    if (cd == iconv_t(-1))
        return QString();
    QByteArray out(bytes.size() * 3 + 4, '\0');
    char *inPtr = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        return QString();
    out.truncate(out.size() - int(outLeft));
    return QString::fromUtf8(out);
}

// The member's name: UTF-8 when it is valid UTF-8, else retried as CP936; null when neither fits.
QString memberName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry)) {
        const QString name = fromStrictUtf8(QByteArray(utf8));
        if (!name.isNull())
            return name;
    }
    const char *raw = archive_entry_pathname(entry);
    if (!raw)
        return QString();
    const QString name = fromStrictUtf8(QByteArray(raw));
    return name.isNull() ? fromCp936(QByteArray(raw)) : name;
}

const QRegularExpression &separators()
{
    static const QRegularExpression pattern(QStringLiteral("[/\\\\]"));
    return pattern;
}

bool isAbsoluteName(const QString &name)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) || drive.match(name).hasMatch();
}

// Why the member may not be unpacked; empty when it may.
QString refusalOf(archive_entry *entry, const QString &name)
{
    if (name.isNull())
        return QStringLiteral("名称无法识别");
    if (isAbsoluteName(name))
        return QStringLiteral("使用了绝对路径");
    if (name.split(separators()).contains(QStringLiteral("..")))
        return QStringLiteral("含有上级目录“..”");
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || archive_entry_filetype(entry) == AE_IFLNK)
        return QStringLiteral("是链接");
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR)
        return QStringLiteral("是设备或特殊文件");
    return QString();
}

QString bareName(const QString &name)
{
    return name.split(separators()).last();
}

// Directories, and what other systems' archivers add beside the files: resource forks under
// __MACOSX/ and as "._name", Finder's .DS_Store, Explorer's Thumbs.db and desktop.ini.
bool isArchiverTrace(archive_entry *entry, const QString &name)
{
    if (archive_entry_filetype(entry) == AE_IFDIR)
        return true;
    QStringList parts = name.split(separators(), Qt::SkipEmptyParts);
    const QString bare = parts.isEmpty() ? QString() : NoCaseKey(parts.takeLast());
    static const QStringList traces{QStringLiteral(".ds_store"), QStringLiteral("thumbs.db"), QStringLiteral("desktop.ini")};
    return parts.contains(QStringLiteral("__MACOSX"), Qt::CaseInsensitive) || bare.startsWith(QStringLiteral("._"))
           || traces.contains(bare);
}

bool isPhoto(const QString &bare)
{
    const QString key = NoCaseKey(bare);
    return key.endsWith(QStringLiteral(".jpg")) || key.endsWith(QStringLiteral(".jpeg"));
}

// What is wrong with a member libarchive could not read, for the user; libarchive's text goes to the log.
QString unreadableData(archive_entry *entry, const QString &name, const QString &libarchiveText)
{
    if (archive_entry_is_encrypted(entry))
        return QStringLiteral("其中的文件 %1 加了密码。本程序不能读取加密的数据包，请让上报单位不加密码重新打包。").arg(name);
    if (libarchiveText.startsWith(QLatin1String("Unsupported ZIP compression method")))
        return QStringLiteral("其中的文件 %1 是用本程序不能读取的压缩方式压缩的。请用标准的 ZIP 压缩方式重新打包。").arg(name);
    return QStringLiteral("其中的文件 %1 已损坏（数据不完整或校验不符），请让上报单位重新上报。").arg(name);
}

// What may be unpacked into the folder before its disk has less than the limits keep free; no bound
// when the system does not tell the free space.
qint64 roomIn(const QString &folder, const ArchiveLimits &limits)
{
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    return available < 0 ? std::numeric_limits<qint64>::max() : available - limits.keepFreeBytes;
}

class Extraction {
public:
    Extraction(archive *a, const QString &archivePath, const QString &staging, const ArchiveLimits &limits)
        : m_a(a), m_archivePath(archivePath), m_staging(staging), m_limits(limits), m_room(roomIn(staging, limits))
    {
    }

    // Reads every member (or the only one asked for) into the staging folder; returns the names written.
    QStringList run(const QString &onlyMember, const QStringList &knownNames)
    {
        QHash<QString, QString> spelling;
        for (const QString &known : knownNames)
            spelling.insert(NoCaseKey(known), known);
        QHash<QString, QString> seen;  // bare name's key -> the member's full name
        QStringList names;
        archive_entry *entry = nullptr;
        for (;;) {
            const int rc = archive_read_next_header(m_a, &entry);
            if (rc == ARCHIVE_EOF)
                return names;
            if (rc < ARCHIVE_WARN)
                fail(QStringLiteral("数据包已损坏，其中的文件目录读不出来。"), archiveError(m_a));
            const QString name = memberName(entry);
            const QString refusal = refusalOf(entry, name);
            if (!refusal.isEmpty())
                fail(QStringLiteral("成员 %1 %2").arg(name.isNull() ? QStringLiteral("?") : name, refusal));
            if (isArchiverTrace(entry, name)) {
                countTrace();
                continue;  // the reader skips the data on its own
            }
            countMember();
            const QString bare = bareName(name);
            if (bare.isEmpty() || bare == QLatin1String("."))
                fail(QStringLiteral("成员 %1 没有文件名").arg(name));
            const QString key = NoCaseKey(bare);
            if (seen.contains(key))
                fail(QStringLiteral("其中有两个同名的文件 %1 和 %2（文件名不分大小写，也不论在哪个文件夹中），不能确定该用哪一个。"
                                    "数据包可能被改动过，请让上报单位重新上报。")
                         .arg(seen.value(key), name));
            seen.insert(key, name);
            if (!onlyMember.isEmpty() && key != NoCaseKey(onlyMember))
                continue;
            const QString written = spelling.value(key, bare);
            extractMember(entry, name, written);
            names << written;
            if (!onlyMember.isEmpty())
                return names;
        }
    }

private:
    // Nothing could be written into the target folder: the reason is the folder's, not the package's.
    [[noreturn]] void failWrite(const QString &detail, int error) const
    {
        const QString target = QFileInfo(m_staging).absolutePath();
        throw DbError(WriteFailureMessage(QStringLiteral("数据包 %1 不能解开到文件夹 %2")
                                              .arg(QDir::toNativeSeparators(m_archivePath), QDir::toNativeSeparators(target)),
                                          m_staging, detail, error));
    }

    [[noreturn]] void fail(const QString &reason, const QString &detail = QString()) const
    {
        const QString text = QStringLiteral("数据包 %1 不能解开：%2").arg(QDir::toNativeSeparators(m_archivePath), reason);
        throw DbError(detail.isEmpty() ? text : FailureMessage(text, detail));
    }

    void countMember()
    {
        if (++m_members > m_limits.maxMembers)
            fail(QStringLiteral("其中的文件多于 %1 个，比这样的数据包应有的还多（目录和 __MACOSX 等其他系统附带的文件不计在内），"
                                "它可能不是本程序写出的数据包。")
                     .arg(m_limits.maxMembers));
    }

    // Traces are skipped, but a flood of them is no package either.
    void countTrace()
    {
        const qint64 most = qint64(m_limits.maxMembers) * 2 + 16;
        if (++m_traces > most)
            fail(QStringLiteral("其中的目录和其他系统附带的文件（如 __MACOSX）多于 %1 个，它不像是数据包。").arg(most));
    }

    void checkSizes(const QString &name, bool photo, qint64 memberBytes) const
    {
        if (photo && memberBytes > m_limits.maxPhotoBytes)
            fail(QStringLiteral("其中的照片 %1 大于 %2，超出了数据包中一张照片允许的大小。").arg(name, SizeText(m_limits.maxPhotoBytes)));
        if (!photo && memberBytes > m_limits.maxMemberBytes)
            fail(QStringLiteral("其中的文件 %1 大于 %2，超出了这样的数据包中一个文件允许的大小。").arg(name, SizeText(m_limits.maxMemberBytes)));
        if (m_totalBytes > m_limits.maxTotalBytes)
            fail(QStringLiteral("解开后的内容多于 %1，超出了这样的数据包允许的数据量。").arg(SizeText(m_limits.maxTotalBytes)));
        if (m_totalBytes > m_room)
            fail(QStringLiteral("解开它需要的磁盘空间超过了文件夹 %1 所在磁盘的可用空间（解开后至少要留下 %2）。请腾出磁盘空间后再试。")
                     .arg(QDir::toNativeSeparators(QFileInfo(m_staging).absolutePath()), SizeText(m_limits.keepFreeBytes)));
    }

    void extractMember(archive_entry *entry, const QString &name, const QString &written)
    {
        QFile out(QDir(m_staging).filePath(written));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const int error = errno;
            failWrite(out.errorString(), error);
        }
        const bool photo = isPhoto(written);
        std::array<char, kChunk> buffer;
        qint64 memberBytes = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(m_a, buffer.data(), buffer.size());
            if (n < 0)
                fail(unreadableData(entry, name, archiveError(m_a)), archiveError(m_a));
            if (n == 0)
                return;
            memberBytes += n;
            m_totalBytes += n;
            checkSizes(name, photo, memberBytes);
            if (out.write(buffer.data(), n) != n) {
                const int error = errno;
                failWrite(out.errorString(), error);
            }
        }
    }

    archive *m_a;
    QString m_archivePath;
    QString m_staging;
    ArchiveLimits m_limits;
    qint64 m_room;  // what may be written before the disk gets too full
    int m_members = 0;
    qint64 m_traces = 0;
    qint64 m_totalBytes = 0;
};

// Packages are ZIP archives; no other format is read, and no compression filter around the archive
// (gzip, lrzip, ...) is accepted, so libarchive never starts an outside program.
void supportArchiveFormats(archive *a)
{
    archive_read_support_format_zip(a);
}

// Moves the unpacked files from the staging folder into the target, replacing files of the same name.
void moveIntoTarget(const QString &staging, const QString &target, const QStringList &names)
{
    for (const QString &name : names) {
        const QString destination = QDir(target).filePath(name);
        QFile moved(QDir(staging).filePath(name));
        if (QFileInfo::exists(destination) && !QFile::remove(destination)) {
            const int error = errno;
            throw DbError(WriteFailureMessage(QStringLiteral("不能替换文件 %1").arg(QDir::toNativeSeparators(destination)),
                                              destination, QStringLiteral("remove"), error));
        }
        if (!moved.rename(destination)) {
            const int error = errno;
            throw DbError(WriteFailureMessage(QStringLiteral("不能写入文件 %1").arg(QDir::toNativeSeparators(destination)),
                                              destination, moved.errorString(), error));
        }
    }
}

} // namespace

QString SizeText(qint64 bytes)
{
    constexpr qint64 mib = qint64(1) << 20;
    if (bytes < mib)
        return QStringLiteral("%1 字节").arg(bytes);
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / double(mib), 'f', bytes % mib ? 1 : 0));
}

int ArchivePacker::addFolderFiles(const QString &folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &f : files)
        m_files << f.absoluteFilePath();
    return int(files.size());
}

void ArchivePacker::pack() const
{
    QSaveFile out(m_archivePath);
    errno = 0;
    if (m_archivePath.isEmpty() || !out.open(QIODevice::WriteOnly)) {
        // QSaveFile refuses a folder before any call that would set errno.
        const int error = QFileInfo(m_archivePath).isDir() ? EISDIR : errno;
        throw DbError(cannotWrite(m_archivePath, out.errorString(), error));
    }
    ArchivePtr a(archive_write_new(), archive_write_free);
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
        archive_write_open(a.get(), &out, nullptr, writeToSaveFile, nullptr) != ARCHIVE_OK)
        throw DbError(cannotWrite(m_archivePath, a.get()));
    for (const QString &file : m_files)
        writeMember(a.get(), file, m_archivePath);
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw DbError(cannotWrite(m_archivePath, a.get()));
    if (!out.commit()) {
        const int error = errno;
        throw DbError(cannotWrite(m_archivePath, out.errorString(), error));
    }
}

QStringList ArchiveUnpacker::unpack() const
{
    const QString target = QDir::toNativeSeparators(m_targetFolder);
    if (!QDir().mkpath(m_targetFolder)) {
        const int error = errno;
        throw DbError(WriteFailureMessage(QStringLiteral("不能建立文件夹 %1").arg(target), m_targetFolder, QStringLiteral("mkpath"), error));
    }
    QTemporaryDir staging(QDir(m_targetFolder).filePath(QStringLiteral(".unpack-XXXXXX")));
    if (!staging.isValid()) {
        const int error = errno;
        throw DbError(WriteFailureMessage(QStringLiteral("不能在文件夹 %1 中解开数据包").arg(target),
                                          QDir(m_targetFolder).filePath(QStringLiteral(".unpack")), staging.errorString(), error));
    }

    ArchivePtr a(archive_read_new(), archive_read_free);
    supportArchiveFormats(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(m_archivePath).constData(), size_t(kChunk)) != ARCHIVE_OK)
        throw DbError(FailureMessage(
            QStringLiteral("数据包 %1 不能打开：它不是本程序写出的 ZIP 格式数据包（ARJ 等其他压缩格式不能读取）。")
                .arg(QDir::toNativeSeparators(m_archivePath)),
            archiveError(a.get())));
    const QStringList names = Extraction(a.get(), m_archivePath, staging.path(), m_limits).run(m_onlyMember, m_knownNames);
    moveIntoTarget(staging.path(), m_targetFolder, names);
    return names;
}
