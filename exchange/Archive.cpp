#include "exchange/Archive.h"

#include "app/Log.h"
#include "data/Database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <iconv.h>

#include <array>
#include <cerrno>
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

la_ssize_t writeToSaveFile(archive *a, void *client, const void *buffer, size_t length)
{
    auto *file = static_cast<QSaveFile *>(client);
    const qint64 written = file->write(static_cast<const char *>(buffer), qint64(length));
    if (written < 0) {
        archive_set_error(a, EIO, "%s", file->errorString().toLocal8Bit().constData());
        return -1;
    }
    return la_ssize_t(written);
}

void writeMember(archive *a, const QString &path, const QString &archivePath)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("不能读取文件 %1：%2").arg(path, in.errorString()));
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), QFileInfo(path).fileName().toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), in.size());
    archive_entry_set_mtime(entry.get(), QFileInfo(path).lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
        throw DbError(QStringLiteral("不能写入数据包 %1：%2").arg(archivePath, archiveError(a)));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw DbError(QStringLiteral("不能读取文件 %1：%2").arg(path, in.errorString()));
        if (archive_write_data(a, chunk.constData(), size_t(chunk.size())) < 0)
            throw DbError(QStringLiteral("不能写入数据包 %1：%2").arg(archivePath, archiveError(a)));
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
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (name.split(separators).contains(QStringLiteral("..")))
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
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return name.split(separators).last();
}

class Extraction {
public:
    Extraction(archive *a, const QString &archivePath, const QString &staging, const ArchiveLimits &limits,
               const QString &onlyMember)
        : m_a(a), m_archivePath(archivePath), m_staging(staging), m_limits(limits), m_onlyMember(onlyMember) {}

    // Reads every member (or the only one asked for) into the staging folder; returns the bare names written.
    QStringList run()
    {
        QStringList names;
        QSet<QString> written;
        archive_entry *entry = nullptr;
        for (;;) {
            const int rc = archive_read_next_header(m_a, &entry);
            if (rc == ARCHIVE_EOF)
                return names;
            if (rc < ARCHIVE_WARN)
                fail(archiveError(m_a));
            if (++m_members > m_limits.maxMembers)
                fail(QStringLiteral("成员超过 %1 个").arg(m_limits.maxMembers));
            const QString name = memberName(entry);
            const QString refusal = refusalOf(entry, name);
            if (!refusal.isEmpty())
                fail(QStringLiteral("成员 %1 %2").arg(name.isNull() ? QStringLiteral("?") : name, refusal));
            if (archive_entry_filetype(entry) == AE_IFDIR)
                continue;
            const QString bare = bareName(name);
            if (bare.isEmpty() || bare == QLatin1String("."))
                fail(QStringLiteral("成员 %1 没有文件名").arg(name));
            if (!m_onlyMember.isEmpty() && bare != m_onlyMember)
                continue;  // the reader skips the data on its own
            extractMember(bare);
            if (!written.contains(bare)) {
                written.insert(bare);
                names << bare;
            }
            if (!m_onlyMember.isEmpty())
                return names;
        }
    }

private:
    [[noreturn]] void fail(const QString &reason) const
    {
        throw DbError(QStringLiteral("数据包 %1 不能解开：%2").arg(QDir::toNativeSeparators(m_archivePath), reason));
    }

    void extractMember(const QString &bare)
    {
        QFile out(QDir(m_staging).filePath(bare));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("不能写入文件 %1：%2").arg(out.fileName(), out.errorString()));
        std::array<char, kChunk> buffer;
        qint64 memberBytes = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(m_a, buffer.data(), buffer.size());
            if (n < 0)
                fail(archiveError(m_a));
            if (n == 0)
                return;
            memberBytes += n;
            m_totalBytes += n;
            if (memberBytes > m_limits.maxMemberBytes)
                fail(QStringLiteral("成员 %1 超过 %2 字节").arg(bare).arg(m_limits.maxMemberBytes));
            if (m_totalBytes > m_limits.maxTotalBytes)
                fail(QStringLiteral("解开后的内容超过 %1 字节").arg(m_limits.maxTotalBytes));
            if (out.write(buffer.data(), n) != n)
                fail(QStringLiteral("不能写入文件 %1：%2").arg(out.fileName(), out.errorString()));
        }
    }

    archive *m_a;
    QString m_archivePath;
    QString m_staging;
    ArchiveLimits m_limits;
    QString m_onlyMember;
    int m_members = 0;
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
        if (QFileInfo::exists(destination) && !QFile::remove(destination))
            throw DbError(QStringLiteral("不能替换文件 %1").arg(destination));
        if (!QFile::rename(QDir(staging).filePath(name), destination))
            throw DbError(QStringLiteral("不能写入文件 %1").arg(destination));
    }
}

} // namespace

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
    if (m_archivePath.isEmpty() || !out.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("不能写入数据包 %1：%2").arg(m_archivePath, out.errorString()));
    ArchivePtr a(archive_write_new(), archive_write_free);
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
        archive_write_open(a.get(), &out, nullptr, writeToSaveFile, nullptr) != ARCHIVE_OK)
        throw DbError(QStringLiteral("不能写入数据包 %1：%2").arg(m_archivePath, archiveError(a.get())));
    for (const QString &file : m_files)
        writeMember(a.get(), file, m_archivePath);
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw DbError(QStringLiteral("不能写入数据包 %1：%2").arg(m_archivePath, archiveError(a.get())));
    if (!out.commit())
        throw DbError(QStringLiteral("不能写入数据包 %1：%2").arg(m_archivePath, out.errorString()));
}

QStringList ArchiveUnpacker::unpack() const
{
    if (!QDir().mkpath(m_targetFolder))
        throw DbError(QStringLiteral("不能建立文件夹 %1").arg(m_targetFolder));
    QTemporaryDir staging(QDir(m_targetFolder).filePath(QStringLiteral(".unpack-XXXXXX")));
    if (!staging.isValid())
        throw DbError(QStringLiteral("不能建立文件夹 %1：%2").arg(m_targetFolder, staging.errorString()));

    ArchivePtr a(archive_read_new(), archive_read_free);
    supportArchiveFormats(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(m_archivePath).constData(), size_t(kChunk)) != ARCHIVE_OK)
        throw DbError(FailureMessage(
            QStringLiteral("数据包 %1 不能打开：它不是本程序写出的 ZIP 格式数据包（ARJ 等其他压缩格式不能读取）。")
                .arg(QDir::toNativeSeparators(m_archivePath)),
            archiveError(a.get())));
    const QStringList names = Extraction(a.get(), m_archivePath, staging.path(), m_limits, m_onlyMember).run();
    moveIntoTarget(staging.path(), m_targetFolder, names);
    return names;
}
