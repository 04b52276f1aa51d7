// Packing and unpacking packages: round trip, member names, and the refusal of hostile archives,
// built here with libarchive, without leaving anything behind.
#include "TestSupport.h"
#include "WriteFailureCheck.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "exchange/Archive.h"
#include "exchange/ModPersonDataEmpOrImp.h"

#include "app/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>

namespace {

// One archive member as makeArchive writes it; `type` is a libarchive file type such as AE_IFREG,
// AE_IFDIR or AE_IFLNK.
struct Member {
    QByteArray name;  // raw bytes as stored in the archive
    QByteArray data;
    unsigned type = AE_IFREG;
    QByteArray link;  // symlink target, or hardlink target when type is AE_IFREG
};
using Members = QList<Member>;

// A plain regular member; its contents are "data" unless given.
Member file(const QByteArray &name, const QByteArray &data = "data") { return {name, data}; }

// Writes a ZIP archive (names stored as raw bytes unless they are UTF-8), or a tar archive; a ZIP
// archive's members encrypted with a password when `password` is given.
void makeArchive(const QString &path, const Members &members, bool zip = true, const char *password = nullptr)
{
    // The writer is freed by archive_write_free on every way out, including an early return from a
    // failed QVERIFY.
    std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
    QVERIFY(archive_write_set_format(a.get(), zip ? ARCHIVE_FORMAT_ZIP : ARCHIVE_FORMAT_TAR_USTAR) == ARCHIVE_OK);
    if (password) {
        // ZipCrypto encryption, so the member cannot be read without the password.
        QVERIFY(archive_write_set_options(a.get(), "zip:encryption=zipcrypt") == ARCHIVE_OK);
        QVERIFY(archive_write_set_passphrase(a.get(), password) == ARCHIVE_OK);
    }
    QVERIFY(archive_write_open_filename(a.get(), QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const Member &m : members) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> e(archive_entry_new(), archive_entry_free);
        archive_entry_copy_pathname(e.get(), m.name.constData());
        archive_entry_set_filetype(e.get(), m.type);
        archive_entry_set_perm(e.get(), 0644);
        // A symbolic link stores its target; a regular member with a non-empty link is written as
        // a hard link to that name instead.
        if (m.type == AE_IFLNK)
            archive_entry_copy_symlink(e.get(), m.link.constData());
        else if (!m.link.isEmpty())
            archive_entry_copy_hardlink(e.get(), m.link.constData());
        if (m.type == AE_IFCHR)
            archive_entry_set_rdev(e.get(), 0x0103);
        // Only a plain regular member carries data; links, folders, devices and FIFOs are written
        // with size 0.
        const bool hasData = m.type == AE_IFREG && m.link.isEmpty();
        archive_entry_set_size(e.get(), hasData ? m.data.size() : 0);
        QVERIFY(archive_write_header(a.get(), e.get()) == ARCHIVE_OK);
        if (hasData)
            QCOMPARE(archive_write_data(a.get(), m.data.constData(), size_t(m.data.size())), la_ssize_t(m.data.size()));
    }
    QVERIFY(archive_write_close(a.get()) == ARCHIVE_OK);
}

// The standard reflected CRC-32 that ZIP stores: all-ones start, polynomial 0xEDB88320 taken bit
// by bit, final inversion.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends `value` little-endian in sizeof(T) bytes: put<quint16>(out, 0x0102) appends 0x02 then
// 0x01.
template <typename T> void put(QByteArray &out, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out += char((quint64(value) >> (8 * i)) & 0xFF);
}

// A ZIP local header holds the signature (4 bytes), version (2) and flags (2) before the method,
// so the method is at byte 8.
constexpr int kMethodOffset = 8;  // of the compression method in the local header
// The name length sits at byte 26 and the extra length at byte 28, so the name starts at byte 30.
constexpr int kDataOffset = 30;  // of the name, followed by the data, in the local header

// A ZIP of one member stored as it is, whose name bytes are written as given, without the UTF-8 flag,
// as archivers on Chinese Windows write them (libarchive's writer would mark or convert them). The
// compression method may claim another way of compression than the stored data have.
QByteArray rawZip(const QByteArray &name, const QByteArray &data, quint16 method = 0)
{
    QByteArray local, central, end;
    // Local header: version 20, flags 0 (so no UTF-8 bit), method, zero time and date, CRC, then
    // the compressed and uncompressed sizes, both data.size() because the data are stored as they
    // are.
    put<quint32>(local, 0x04034b50); put<quint16>(local, 20); put<quint16>(local, 0); put<quint16>(local, method);
    put<quint32>(local, 0); put<quint32>(local, crc32(data)); put<quint32>(local, quint32(data.size()));
    put<quint32>(local, quint32(data.size())); put<quint16>(local, quint16(name.size())); put<quint16>(local, 0);
    local += name + data;
    // Central entry: the same fields plus zero extra, comment, disk and attributes, and a local
    // header offset of 0, since the only member starts the file.
    put<quint32>(central, 0x02014b50); put<quint16>(central, 20); put<quint16>(central, 20); put<quint16>(central, 0);
    put<quint16>(central, method); put<quint32>(central, 0); put<quint32>(central, crc32(data));
    put<quint32>(central, quint32(data.size())); put<quint32>(central, quint32(data.size()));
    put<quint16>(central, quint16(name.size())); put<quint16>(central, 0); put<quint16>(central, 0);
    put<quint16>(central, 0); put<quint16>(central, 0); put<quint32>(central, 0); put<quint32>(central, 0);
    central += name;
    // End record: one entry on this disk and in all, then the central directory's size and offset;
    // the offset is local.size() because the central directory follows the member directly.
    put<quint32>(end, 0x06054b50); put<quint16>(end, 0); put<quint16>(end, 0); put<quint16>(end, 1);
    put<quint16>(end, 1); put<quint32>(end, quint32(central.size())); put<quint32>(end, quint32(local.size()));
    put<quint16>(end, 0);
    return local + central + end;
}

// Reads a little-endian 16-bit value: bytes 0x08 0x00 at `at` give 8.
quint16 le16(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// Ways a package can be unreadable; each is told to the user in a sentence of its own.
enum class Damage { None, Encrypted, BadChecksum, BrokenDeflate, UnknownMethod };

// Writes the members as a package damaged in the given way.
void makeDamaged(const QString &path, const Members &members, Damage damage)
{
    // Members must not be empty; the rawZip variants write only this first member.
    const Member &first = members.first();
    switch (damage) {
    case Damage::None: makeArchive(path, members); return;
    case Damage::Encrypted: makeArchive(path, members, true, "secret"); return;
    // The data stay stored as they are; only the method field claims another compression.
    case Damage::UnknownMethod: writeFile(path, rawZip(first.name, first.data, 9)); return;  // Deflate64
    case Damage::BadChecksum: {
        QByteArray zip = rawZip(first.name, first.data);
        // Flips the lowest bit of the first data byte, right after the name, so the stored CRC no
        // longer matches; the member needs at least one byte of data.
        zip[kDataOffset + first.name.size()] = char(zip[kDataOffset + first.name.size()] ^ 1);
        writeFile(path, zip);
        return;
    }
    case Damage::BrokenDeflate: {
        makeArchive(path, members);
        QByteArray zip = readFile(path);
        // Checks that libarchive deflated the member (method 8), so the bytes overwritten below
        // are compressed data, not stored ones.
        QCOMPARE(le16(zip, kMethodOffset), quint16(8));
        // Data start = 30 + name length + extra length, both read from the header just written.
        const int data = kDataOffset + le16(zip, 26) + le16(zip, 28);
        // Puts 64 bytes of 0xff 16 bytes into the compressed stream; the data row gives a large
        // text so the stream reaches that far.
        zip.replace(data + 16, 64, QByteArray(64, '\xff'));
        writeFile(path, zip);
        return;
    }
    }
}

// Hidden and system entries are listed too, and the names are sorted, so comparisons do not depend
// on directory order; a missing folder gives an empty list.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // A missing file reads as "<missing>", so it never compares equal to empty contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}


// The members of a ZIP archive as stored, in archive order.
Members readArchive(const QString &path)
{
    // Returns no members when the file cannot be opened as ZIP; each member's data are read in 64
    // KiB chunks.
    Members members;
    std::unique_ptr<archive, int (*)(archive *)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK)
        return members;
    archive_entry *entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
        Member m{archive_entry_pathname_utf8(entry), {}};
        QByteArray chunk(65536, '\0');
        // archive_read_data returns 0 at the member's end and a negative value on error; either
        // ends the loop, keeping what was read.
        for (la_ssize_t n; (n = archive_read_data(a.get(), chunk.data(), size_t(chunk.size()))) > 0;)
            m.data += chunk.left(n);
        members << m;
    }
    return members;
}

// Works on a copy, so m_sentMembers stays as the export wrote it.
Members renamed(Members members, const std::function<QByteArray(const QByteArray &)> &rename)
{
    for (Member &m : members)
        m.name = rename(m.name);
    return members;
}

// Replaces `from` with `to` only in the member of exactly that name, in a copy of the list.
Members edited(Members members, const QByteArray &name, const QByteArray &from, const QByteArray &to)
{
    for (Member &m : members)
        if (m.name == name)
            m.data.replace(from, to);
    return members;
}

// Used for the unit of both the sender and the receiver, in B01 and in A01B00.
const QString kOwnUnit = QStringLiteral("001000000000000");
// qint64(20) << 20 = 20971520 bytes of 'p'.
const QByteArray kCameraPhoto(qint64(20) << 20, 'p');  // larger than the 16 MB a member once had

void seedSender()
{
    // The sender has two persons; s-1 carries the 20 MiB camera photo, s-2 the 12-byte "photo of
    // s-2".
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','县科协')").arg(kOwnUnit),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('s-1','孙一',1,'%1')").arg(kOwnUnit),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('s-2','孙二',2,'%1')").arg(kOwnUnit)});
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-1.jpg")), kCameraPhoto);
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg")), "photo of s-2");
}

// The receiver holds a person of its own and an earlier s-2, each with a photo.
void seedReceiver()
{
    // The receiver's s-2 is named 旧孙二 with a 16-byte photo, so a merge shows in receiverState as
    // 孙二 and "s-2.jpg 12".
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','市科协')").arg(kOwnUnit),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('r-1','本地',1,'%1')").arg(kOwnUnit),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('s-2','旧孙二',2,'%1')").arg(kOwnUnit)});
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("r-1.jpg")), "photo of r-1");
    writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg")), "old photo of s-2");
}

// The receiver's persons and photos, each photo with its size.
QStringList receiverState()
{
    // Rows come as "A00|A0101", as the expected list in packagesOfOtherArchivers shows ("r-1|本地").
    QStringList state = queryRows(QStringLiteral("select A00,A0101 from A01 order by A00"));
    for (const QFileInfo &photo : QDir(gstrPhotoPath).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        state << QStringLiteral("%1 %2").arg(photo.fileName()).arg(photo.size());
    return state;
}

} // namespace

// Data-driven test of packing and unpacking. The exported package is built once in initTestCase
// and its members reused by rows; every test function, and each data row, gets a fresh temporary
// root from init for its package and target folder.
class TestArchive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void packAndUnpack();
    void memberNames_data();
    void memberNames();
    void hostilePackagesLeaveNothing_data();
    void hostilePackagesLeaveNothing();
    void refusalsSayWhatIsWrong_data();
    void refusalsSayWhatIsWrong();
    void limits_data();
    void limits();
    void limitsFollowTheListedPersons_data();
    void limitsFollowTheListedPersons();
    void packagesOfOtherArchivers_data();
    void packagesOfOtherArchivers();
    void exportRefusesWhatTheImportWould();
    void missingPhotoFolderIsMade();
    void unwritablePlacesExplained();

private:
    QTemporaryDir m_sent;  // the package the export wrote
    // The exported package's members as read back once; rows copy, rename or edit them.
    Members m_sentMembers;
    // Replaced in init before each test run, which deletes the previous root with everything
    // written in it.
    std::unique_ptr<QTemporaryDir> m_root;
    QString path(const QString &name) const { return QDir(m_root->path()).filePath(name); }
    QString package() const { return path(QStringLiteral("pkg.arj")); }
    QString target() const { return path(QStringLiteral("inputTemp")); }
};

// Exports s-1 and s-2 once from a temporary sender; the fixture goes when this returns but the
// package stays in m_sent. More than 10 members shows the export wrote a full package.
void TestArchive::initTestCase()
{
    ProgramFolderFixture sender;
    sender.openAsInstallation(kOwnUnit);
    seedSender();
    const QString package = QDir(m_sent.path()).filePath(QStringLiteral("sent.arj"));
    // No answer is expected, so verifyAndReset below also checks that the export showed no
    // message.
    MessageRecorder noMessages;
    QVERIFY(WritePackage(package, {QStringLiteral("s-1"), QStringLiteral("s-2")}));
    QVERIFY(noMessages.verifyAndReset());
    m_sentMembers = readArchive(package);
    QVERIFY(m_sentMembers.size() > 10);
}

void TestArchive::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
}

void TestArchive::packAndUnpack()
{
    const QString source = path(QStringLiteral("outTemp"));
    QDir().mkpath(source + QStringLiteral("/sub"));
    writeFile(source + QStringLiteral("/A01.xml"), "<xml/>");
    writeFile(source + QStringLiteral("/照片.jpg"), QByteArray(200000, 'j'));
    writeFile(source + QStringLiteral("/sub/skipped.txt"), "not a file of the folder itself");

    ArchivePacker packer;
    packer.clearFiles();
    // Only the folder's own files count: A01.xml and 照片.jpg, not sub/skipped.txt.
    QCOMPARE(packer.addFolderFiles(source), 2);
    packer.setArchivePath(package());
    packer.pack();

    // A ZIP archive whose non-ASCII member name is marked as UTF-8 (general purpose flag bit 11).
    const QByteArray zip = contents(package());
    QVERIFY(zip.startsWith("PK\x03\x04"));
    // The local header that follows A01.xml's member, which is that of 照片.jpg.
    const qsizetype header = zip.indexOf(QByteArray("PK\x03\x04"), zip.indexOf("A01.xml"));
    QVERIFY(header > 0);
    // The flags are at bytes 6 and 7 of the header; bit 11 (0x0800) is 0x08 in the high byte at
    // offset 7.
    QVERIFY(quint8(zip[header + 7]) & 0x08);

    QDir().mkpath(target());
    // An older A01.xml already in the target must be replaced by the package's.
    writeFile(QDir(target()).filePath(QStringLiteral("A01.xml")), "old");
    ArchiveUnpacker unpacker;
    unpacker.setArchivePath(package());
    unpacker.setTargetFolder(target());
    QCOMPARE(unpacker.unpack(), QStringList({"A01.xml", "照片.jpg"}));
    QCOMPARE(entries(target()), QStringList({"A01.xml", "照片.jpg"}));
    QCOMPARE(contents(QDir(target()).filePath(QStringLiteral("A01.xml"))), QByteArray("<xml/>"));
    QCOMPARE(contents(QDir(target()).filePath(QStringLiteral("照片.jpg"))), QByteArray(200000, 'j'));
}

void TestArchive::memberNames_data()
{
    QTest::addColumn<Members>("members");
    QTest::addColumn<bool>("zip");  // false: one member with its name bytes as given, no UTF-8 flag
    QTest::addColumn<QStringList>("expected");  // names, each "=" its contents
    // Folders are dropped and the member is written under its bare name, B01.xml.
    QTest::newRow("folders dropped") << Members{{"sub/", {}, AE_IFDIR}, file("sub/deep/B01.xml", "b")} << true
                                     << QStringList{"B01.xml=b"};
    // Members are looked up under the names the export writes, whatever case another archiver gave them.
    QTest::newRow("known names in another case") << Members{file("A01.XML", "a"), file("vErSiOn.xml", "v"), file("S-0001.JPG", "j")}
                                                 << true << QStringList{"A01.xml=a", "S-0001.JPG=j", "Version.xml=v"};
    QTest::newRow("traces of other archivers dropped")
        << Members{{"pkg/", {}, AE_IFDIR}, file("pkg/A01.xml", "a"), {"__MACOSX/", {}, AE_IFDIR}, {"__MACOSX/pkg/", {}, AE_IFDIR},
                   file("__MACOSX/pkg/._A01.xml", "fork"), file("pkg/._A01.xml", "fork"), file("pkg/.DS_Store", "finder"),
                   file("Thumbs.db", "explorer"), file("pkg/Desktop.ini", "explorer")}
        << true << QStringList{"A01.xml=a"};
    // Raw name bytes without the UTF-8 flag, which must be read as CP936 to give the expected
    // name.
    QTest::newRow("CP936 name") << Members{file("\xd6\xd0\xce\xc4.txt", "gbk")} << false
                                << QStringList{"中文.txt=gbk"};
    // The name's second byte equals an ASCII backslash, so treating the raw bytes as a path before
    // decoding would cut the name there.
    QTest::newRow("CP936 trail byte is a backslash") << Members{file("\xd5\x5c.txt", "x")} << false
                                                     << QStringList{"誠.txt=x"};
    QTest::newRow("UTF-8 name") << Members{file("数据.xml", "u")} << true << QStringList{"数据.xml=u"};
}

void TestArchive::memberNames()
{
    QFETCH(Members, members);
    QFETCH(bool, zip);
    QFETCH(QStringList, expected);
    // A row with zip false writes only its first member, through rawZip.
    if (zip)
        makeArchive(package(), members);
    else
        writeFile(package(), rawZip(members.first().name, members.first().data));
    // No answer is expected, so any message fails verifyAndReset.
    MessageRecorder messages;
    QVERIFY(UnpackToFolder(package(), target()));
    QStringList found;
    for (const QString &name : entries(target()))
        found << name + QLatin1Char('=') + QString::fromUtf8(contents(QDir(target()).filePath(name)));
    QCOMPARE(found, expected);
    QVERIFY(messages.verifyAndReset());
}

void TestArchive::hostilePackagesLeaveNothing_data()
{
    QTest::addColumn<Members>("members");  // empty: the package file holds `garbage` instead
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<bool>("zip");  // false: a tar archive, which is no package
    const Member good = file("A01.xml");
    // The process id keeps this outside path apart from those of other runs, so the check at the
    // end sees only this run's file.
    const QByteArray outside = QDir(QDir::tempPath()).filePath(QStringLiteral("welvarin-abs-%1.txt"))
                                   .arg(QCoreApplication::applicationPid()).toUtf8();
    QTest::newRow("absolute path") << Members{good, file(outside)} << QByteArray() << true;
    QTest::newRow("drive path") << Members{good, file("C:\\x.txt")} << QByteArray() << true;
    QTest::newRow("parent folder") << Members{good, file("../x.txt")} << QByteArray() << true;
    QTest::newRow("parent folder inside") << Members{good, file("a/../../x.txt")} << QByteArray() << true;
    QTest::newRow("parent folder with backslash") << Members{good, file("..\\x.txt")} << QByteArray() << true;
    QTest::newRow("symbolic link") << Members{good, {"link", {}, AE_IFLNK, "/etc/passwd"}} << QByteArray() << true;
    // A regular member with a link is a hard link; tar rows test that a tar package is refused.
    QTest::newRow("tar with a hard link") << Members{good, {"hard", {}, AE_IFREG, "A01.xml"}} << QByteArray() << false;
    QTest::newRow("tar with a device") << Members{good, {"dev", {}, AE_IFCHR, {}}} << QByteArray() << false;
    QTest::newRow("tar with a fifo") << Members{good, {"fifo", {}, AE_IFIFO, {}}} << QByteArray() << false;
    QTest::newRow("garbage") << Members{} << QByteArray("this is no archive at all, just text\n").repeated(50) << true;
    // mtree text whose entry takes its contents from a local file; it must be refused as no
    // package, not read.
    QTest::newRow("mtree naming a local file") << Members{} << QByteArray("#mtree\nsecret.xml type=file contents=/etc/passwd\n") << true;
    QTest::newRow("empty file") << Members{} << QByteArray() << true;
    // Ten bytes: a local header signature, version, flags and method 8, and then the file ends.
    QTest::newRow("truncated zip") << Members{} << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) << true;
}

void TestArchive::hostilePackagesLeaveNothing()
{
    QFETCH(Members, members);
    QFETCH(QByteArray, garbage);
    QFETCH(bool, zip);
    if (members.isEmpty())
        writeFile(package(), garbage);
    else
        makeArchive(package(), members, zip);
    // A stale file in the target: after the refusal the whole target folder must be gone, as the
    // check on m_root below shows.
    QDir().mkpath(target());
    writeFile(QDir(target()).filePath(QStringLiteral("stale.xml")), "from the last package");

    MessageRecorder messages;
    // Exactly one message, answered Ok, is expected.
    messages.expect(MsgResult::Ok);
    QVERIFY(!UnpackToFolder(package(), target()));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, MsgIcon::Critical);
    QCOMPARE(messages.shown[0].title, QStringLiteral("数据接收"));
    QVERIFY2(messages.shown[0].text.startsWith(QStringLiteral("数据包 %1 不能").arg(package())),
             qPrintable(messages.shown[0].text));
    QVERIFY(messages.verifyAndReset());

    // Not even an empty folder is left: the refused package's data is gone with it.
    QCOMPARE(entries(m_root->path()), QStringList({"pkg.arj"}));
    // For an absolute member name, nothing may have been written at that name outside the target.
    for (const Member &m : members)
        if (QFileInfo(QString::fromUtf8(m.name)).isAbsolute())
            QVERIFY(!QFileInfo::exists(QString::fromUtf8(m.name)));
}

void TestArchive::refusalsSayWhatIsWrong_data()
{
    QTest::addColumn<Members>("members");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("reason");  // a part of the refusal's text
    const Member a01 = file("A01.xml", "<xml/>");
    // A second member of the same bare name would silently replace the first one.
    QTest::newRow("member twice") << Members{a01, file("A01.xml", "<forged/>")} << Damage::None << "其中有两个同名的文件 A01.xml 和 A01.xml";
    QTest::newRow("twice but for the case") << Members{a01, file("a01.XML")} << Damage::None << "其中有两个同名的文件 A01.xml 和 a01.XML";
    QTest::newRow("twice, once in a folder") << Members{a01, file("sub/A01.xml")} << Damage::None
                                             << "其中有两个同名的文件 A01.xml 和 sub/A01.xml";
    QTest::newRow("photo twice") << Members{file("s-1.jpg"), file("x/S-1.JPG")} << Damage::None << "其中有两个同名的文件 s-1.jpg 和 x/S-1.JPG";
    // libarchive's own texts go to the log; the user reads what is wrong with the package.
    QTest::newRow("encrypted") << Members{a01} << Damage::Encrypted << "其中的文件 A01.xml 加了密码";
    QTest::newRow("bad checksum") << Members{a01} << Damage::BadChecksum << "其中的文件 A01.xml 已损坏";
    // Numbers i * 7919 % 100003 until 200000 bytes, so i = 2 adds "15838 "; the irregular text
    // gives a long deflate stream for BrokenDeflate to damage.
    QByteArray text;
    for (int i = 0; text.size() < 200000; ++i)
        text += QByteArray::number(i * 7919 % 100003) + ' ';
    QTest::newRow("broken compressed data") << Members{file("A01.xml", text)} << Damage::BrokenDeflate << "其中的文件 A01.xml 已损坏";
    QTest::newRow("unknown compression") << Members{a01} << Damage::UnknownMethod << "其中的文件 A01.xml 是用本程序不能读取的压缩方式压缩的";
}

void TestArchive::refusalsSayWhatIsWrong()
{
    QFETCH(Members, members);
    QFETCH(Damage, damage);
    QFETCH(QString, reason);
    makeDamaged(package(), members, damage);
    MessageRecorder messages;
    messages.expect(MsgResult::Ok);
    QVERIFY(!UnpackToFolder(package(), target()));
    QCOMPARE(messages.shown.size(), 1);
    QString text = messages.shown[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("数据包 %1 不能解开：%2").arg(package(), reason)), qPrintable(text));
    QVERIFY(messages.verifyAndReset());
    // Also holds when the target folder does not exist, since then no entries are listed.
    QCOMPARE(entries(target()), QStringList());
    // Duplicate-name rows stop here; only a damaged package has to point to the log.
    if (damage == Damage::None)
        return;
    QVERIFY2(text.contains(LogFilePath()), qPrintable(text));
    text.remove(package()).remove(LogFilePath());
    // Four letters, so the member name in the reason passes: "A01.xml" leaves only "A" and "xml".
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))), qPrintable(text));
}

void TestArchive::limits_data()
{
    QTest::addColumn<Members>("members");
    QTest::addColumn<ArchiveLimits>("limits");
    QTest::addColumn<QStringList>("written");  // empty: refused
    QTest::addColumn<QString>("reason");
    const Members three{file("a", QByteArray(60, 'a')), file("b", QByteArray(60, 'b')), file("c", QByteArray(60, 'c'))};
    const QStringList abc{"a", "b", "c"};
    // By the rows below, the fields are the member, total, count, photo and disk bounds. Three
    // 60-byte members total 180 exactly, so bounds equal to the sizes are still met.
    const ArchiveLimits fits{60, 180, 3, 60, 0};
    QTest::newRow("within every limit") << three << fits << abc << QString();
    QTest::newRow("too many members") << three << ArchiveLimits{60, 180, 2, 60, 0} << QStringList() << "其中的文件多于 2 个";
    QTest::newRow("member too large") << three << ArchiveLimits{59, 180, 3, 60, 0} << QStringList() << "其中的文件 a 大于 59 字节";
    QTest::newRow("too large in total") << three << ArchiveLimits{60, 179, 3, 60, 0} << QStringList() << "解开后的内容多于 179 字节";
    // Photos have a bound of their own, far above that of the other members.
    const Members photos{file("a.JPG", QByteArray(60, 'a')), file("b.jpeg", QByteArray(60, 'b'))};
    // 60-byte photos pass a member bound of 10 because .JPG and .jpeg members are held to the
    // photo bound of 60.
    QTest::newRow("photos within theirs") << photos << ArchiveLimits{10, 180, 3, 60, 0} << QStringList{"a.JPG", "b.jpeg"} << QString();
    QTest::newRow("photo too large") << photos << ArchiveLimits{100, 180, 3, 59, 0} << QStringList() << "其中的照片 a.JPG 大于 59 字节";
    // A disk need of 1 << 60 bytes cannot be met by any folder.
    QTest::newRow("disk would be too full") << three << ArchiveLimits{60, 180, 3, 60, qint64(1) << 60} << QStringList() << "解开它需要的磁盘空间超过了文件夹";
    // Directories and what macOS and Windows add beside the files are skipped and not counted.
    QTest::newRow("directories and traces do not count")
        << Members{{"d/", {}, AE_IFDIR}, file("d/a", QByteArray(60, 'a')), {"__MACOSX/", {}, AE_IFDIR},
                   {"__MACOSX/d/", {}, AE_IFDIR}, file("__MACOSX/d/._a", QByteArray(4000, 'r')), file("d/.DS_Store"), file("Thumbs.db")}
        << fits << QStringList{"a"} << QString();
    // One file and 30 folders under a member count of 1: the file alone fits, yet the flood of
    // folders is refused.
    Members flood{file("a")};
    for (int i = 0; i < 30; ++i)
        flood << Member{QStringLiteral("d%1/").arg(i).toUtf8(), {}, AE_IFDIR};
    QTest::newRow("a flood of folders") << flood << ArchiveLimits{60, 180, 1, 60, 0} << QStringList() << "其中的目录和其他系统附带的文件";
}

void TestArchive::limits()
{
    QFETCH(Members, members);
    QFETCH(ArchiveLimits, limits);
    QFETCH(QStringList, written);
    QFETCH(QString, reason);
    makeArchive(package(), members, true);
    QDir().mkpath(target());
    // An existing "a" that a refused package must leave untouched and an accepted one replaces.
    writeFile(QDir(target()).filePath(QStringLiteral("a")), "kept unless the package is accepted");

    ArchiveUnpacker unpacker;
    unpacker.setArchivePath(package());
    unpacker.setTargetFolder(target());
    unpacker.setLimits(limits);
    if (!written.isEmpty()) {
        QCOMPARE(unpacker.unpack(), written);
        // Only the member whose bare name is the first written name has its contents compared.
        for (const Member &m : members)
            if (m.name.split('/').last() == written.first().toUtf8())
                QCOMPARE(contents(QDir(target()).filePath(written.first())), m.data);
        return;
    }
    // The unpacker itself throws DbError on a refusal; only UnpackToFolder turns it into a message
    // and false.
    try {
        unpacker.unpack();
        QFAIL("the package was not refused");
    } catch (const DbError &e) {
        QVERIFY2(e.description().contains(QStringLiteral("不能解开：") + reason), qPrintable(e.description()));
    }
    QCOMPARE(entries(target()), QStringList({"a"}));
    QCOMPARE(contents(QDir(target()).filePath(QStringLiteral("a"))), QByteArray("kept unless the package is accepted"));
}

// A person list of `persons` rows, as the export writes it.
QByteArray personList(int persons)
{
    // Builds an unconnected recordset with one text field A00, saves it into a temporary folder
    // and returns the file's bytes; the folder is deleted on return.
    Recordset rs;
    rs.appendField(QStringLiteral("A00"), FieldType::Text, 36);
    rs.openUnconnected();
    for (int i = 0; i < persons; ++i) {
        rs.addNew();
        // Ids are "p-0", "p-1" and so on, without padding.
        rs.setValue(0, QStringLiteral("p-%1").arg(i));
        rs.update();
    }
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("PersonLst.xml"));
    rs.save(path);
    return contents(path);
}

void TestArchive::limitsFollowTheListedPersons_data()
{
    QTest::addColumn<int>("persons");
    QTest::addColumn<QString>("memberName");  // with the member's number for %1
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("memberBytes");
    QTest::addColumn<bool>("accepted");
    // Forty persons with a 100-byte photo each stay within what forty listed persons can bring.
    QTest::newRow("a photo per person") << 40 << "p-%1.jpg" << 40 << qint64(100) << true;
    // Tiny members far beyond what the listed persons can bring: refused, and nothing written.
    QTest::newRow("more members than persons and sets") << 1 << "p-%1.jpg" << 200 << qint64(1) << false;
    // A photo as a camera takes it: larger than the 4 MB a person once had, well within a photo's bound.
    QTest::newRow("photo of 20 MB") << 1 << "P-%1.JPG" << 1 << (qint64(20) << 20) << true;
    // One person cannot need an information set of 17 MB.
    QTest::newRow("set too large for the persons") << 1 << "A%1.xml" << 1 << (qint64(17) << 20) << false;
}

void TestArchive::limitsFollowTheListedPersons()
{
    QFETCH(int, persons);
    QFETCH(QString, memberName);
    QFETCH(int, count);
    QFETCH(qint64, memberBytes);
    QFETCH(bool, accepted);
    // The package always holds the person list plus `count` members, so an accepted one leaves
    // count + 1 files.
    Members members{file("PersonLst.xml", personList(persons))};
    for (int i = 0; i < count; ++i)
        members << file(memberName.arg(i).toUtf8(), QByteArray(memberBytes, 'j'));
    makeArchive(package(), members);
    MessageRecorder messages;
    if (!accepted)
        messages.expect(MsgResult::Ok);
    QCOMPARE(UnpackToFolder(package(), target()), accepted);
    QVERIFY(messages.verifyAndReset());
    // A refused package leaves no entry in the target, not even an empty folder.
    QCOMPARE(entries(target()).size(), accepted ? count + 1 : 0);
}

// The export's package as other archivers and hands may leave it, unpacked and merged as the import does.
void TestArchive::packagesOfOtherArchivers_data()
{
    // `chosen` is the id list passed to MergePackage; `refusal` is the text the last message must
    // contain.
    QTest::addColumn<Members>("members");
    QTest::addColumn<QStringList>("chosen");  // as the person list spells them
    QTest::addColumn<QString>("refusal");  // empty: imported
    const QStringList both{"s-1", "s-2"};
    QTest::newRow("as the export wrote it") << m_sentMembers << both << QString();
    QTest::newRow("every name in upper case")
        << renamed(m_sentMembers, [](const QByteArray &name) { return name.toUpper(); }) << both << QString();
    // The person list may spell an identifier otherwise than A01.xml: the database compares A00 without case.
    QTest::newRow("person list in upper case")
        << edited(m_sentMembers, "PersonLst.xml", "A00=\"s-1\"", "A00=\"S-1\"") << QStringList{"S-1", "s-2"} << QString();
    // A macOS re-zip puts every member under pkg/ and adds a 4096-byte AppleDouble file for each
    // in __MACOSX.
    Members macOs{{"pkg/", {}, AE_IFDIR}, {"__MACOSX/", {}, AE_IFDIR}, {"__MACOSX/pkg/", {}, AE_IFDIR}, file("pkg/.DS_Store")};
    for (const Member &m : m_sentMembers)
        macOs << file("pkg/" + m.name, m.data) << file("__MACOSX/pkg/._" + m.name, QByteArray(4096, 'r'));
    QTest::newRow("re-zipped on macOS") << macOs << both << QString();
    // Each row adds a second A01.xml, under its own spelling, in which 孙一 is replaced by 假冒者.
    for (const auto &[row, name] : {std::pair{"A01.xml twice", "A01.xml"}, {"A01.xml again in another case", "a01.XML"},
                                    {"A01.xml again in a folder", "sub/A01.xml"}}) {
        Members twice = m_sentMembers;
        for (const Member &m : m_sentMembers)
            if (m.name == "A01.xml")
                twice << file(name, QByteArray(m.data).replace("孙一", "假冒者"));
        QTest::newRow(row) << twice << both << QStringLiteral("其中有两个同名的文件 A01.xml 和 %1").arg(QLatin1String(name));
    }
    // Which of two photos is the person's cannot be known: the merge is refused, not one photo dropped.
    QTest::newRow("a photo as .jpg and as .jpeg") << (Members(m_sentMembers) << file("S-2.jpeg", "other photo")) << both
                                                  << "数据包中人员 s-2 有两张照片 s-2.jpg 和 S-2.jpeg";
}

void TestArchive::packagesOfOtherArchivers()
{
    QFETCH(Members, members);
    QFETCH(QStringList, chosen);
    QFETCH(QString, refusal);
    // Each row starts from a fresh receiver holding r-1 and the older s-2.
    ProgramFolderFixture receiver;
    receiver.openAsInstallation(kOwnUnit);
    seedReceiver();
    const QStringList before = receiverState();
    makeArchive(package(), members);
    MessageRecorder messages;
    const QString folder = receiver.file(QStringLiteral("inputTemp"));
    const bool refused = !refusal.isEmpty();
    // The unpacker's reasons tell what the package holds ("其中…"); the others are the merge's.
    const bool refusedByMerge = refused && !refusal.startsWith(QStringLiteral("其中"));
    // An Ok answer is expected only when the unpacker refuses; a merge refusal is checked through
    // its last message.
    if (refused && !refusedByMerge)
        messages.expect(MsgResult::Ok);
    bool imported = UnpackToFolder(package(), folder);
    QCOMPARE(imported, !refused || refusedByMerge);
    if (imported) {
        try {
            imported = CheckPackageVersion(folder) && MergePackage(folder, chosen, QStringLiteral("001"));
        } catch (const DbError &e) {
            imported = false;
            // A DbError from the version check or the merge is recorded as a message, so the
            // refusal text is checked the same way.
            messages.shown << MessageRequest{e.description(), QStringLiteral("DbError"), MsgIcon::Critical, MsgButtons::Ok};
        }
    }
    QCOMPARE(imported, !refused);
    if (refused) {
        QVERIFY2(messages.lastText().contains(refusal), qPrintable(messages.lastText()));
        QVERIFY(messages.verifyAndReset());
        QCOMPARE(receiverState(), before);
        // A refusal leaves no folder named ExpertPhotos.* beside the photo folder.
        QVERIFY(QDir(receiver.path()).entryList({QStringLiteral("ExpertPhotos.*")}, QDir::Dirs | QDir::Hidden).isEmpty());
        return;
    }
    QVERIFY(messages.verifyAndReset());
    // s-2 now has the sender's name and 12-byte photo, s-1 the full 20 MiB photo, and r-1 is
    // unchanged.
    QCOMPARE(receiverState(), QStringList({"r-1|本地", "s-1|孙一", "s-2|孙二", "r-1.jpg 12", QStringLiteral("s-1.jpg %1").arg(kCameraPhoto.size()),
                                           "s-2.jpg 12"}));
    QCOMPARE(readFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg"))), QByteArray("photo of s-2"));
}

// A photo the import would refuse stops the export, naming the person, and no package is written.
void TestArchive::exportRefusesWhatTheImportWould()
{
    ProgramFolderFixture sender;
    sender.openAsInstallation(kOwnUnit);
    seedSender();
    // s-2's photo as seedSender wrote it, made one byte over the photo bound below.
    QFile photo(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg")));
    QVERIFY(photo.resize(PackageLimits(2, 20).maxPhotoBytes + 1));  // sparse: takes no room on the disk
    MessageRecorder messages;
    messages.expect(MsgResult::Ok);
    // The export refuses, with one message answered Ok.
    QVERIFY(!WritePackage(package(), {QStringLiteral("s-1"), QStringLiteral("s-2")}));
    QVERIFY2(messages.lastText().startsWith(QStringLiteral("人员 孙二（s-2） 的照片 %1 有 64.0 MB，大于数据包中一张照片允许的 64 MB")
                                                .arg(photo.fileName())),
             qPrintable(messages.lastText()));
    QVERIFY(messages.verifyAndReset());
    // A refused export leaves no package file behind.
    QVERIFY(!QFileInfo::exists(package()));
}

// Without a photo folder the received photos would be dropped while the import reports success.
void TestArchive::missingPhotoFolderIsMade()
{
    ProgramFolderFixture receiver;
    receiver.openAsInstallation(kOwnUnit);
    seedReceiver();
    // The photo folder is removed, so the merge must make it to keep the two photos.
    QVERIFY(QDir(gstrPhotoPath).removeRecursively());
    makeArchive(package(), m_sentMembers);
    const QString folder = receiver.file(QStringLiteral("inputTemp"));
    MessageRecorder noMessages;
    QVERIFY(UnpackToFolder(package(), folder));
    QVERIFY(MergePackage(folder, {QStringLiteral("s-1"), QStringLiteral("s-2")}, QStringLiteral("001")));
    QVERIFY(noMessages.verifyAndReset());
    QCOMPARE(QDir(gstrPhotoPath).entryList(QDir::Files), QStringList({"s-1.jpg", "s-2.jpg"}));
}

// Expands to main without a GUI; the test function defined after it is declared in the class, so
// its place here works.
QTEST_GUILESS_MAIN(TestArchive)
// Packing to, or unpacking into, a place that cannot be written names it and says why in Chinese.
void TestArchive::unwritablePlacesExplained()
{
    // A plain file, so any path under it cannot be made, for packing and for unpacking alike.
    const QString blocker = path(QStringLiteral("文件"));
    writeFile(blocker, "a file, not a folder");
    const QString reason = QStringLiteral("路径中有一部分不是文件夹，而是文件");
    const QString source = path(QStringLiteral("outTemp"));
    QVERIFY(QDir().mkpath(source));
    writeFile(QDir(source).filePath(QStringLiteral("A01.xml")), "<xml/>");

    ArchivePacker packer;
    packer.addFolderFiles(source);
    // The archive is to be written under the file, which must fail.
    const QString archive = QDir(blocker).filePath(QStringLiteral("上报.arj"));
    packer.setArchivePath(archive);
    try {
        packer.pack();
        QFAIL("packed under a file");
    } catch (const DbError &e) {
        // The text must name the archive and the reason, name the log file, and hold no temporary
        // name or English word.
        const QString problem = WriteFailureProblem(e.description(), archive, reason);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Packs to a valid place, so the unpack below has a real package and can only fail on its
    // target folder.
    packer.setArchivePath(package());
    packer.pack();
    // A target folder under the file, which cannot be made.
    const QString folder = QDir(blocker).filePath(QStringLiteral("inputTemp"));
    ArchiveUnpacker unpacker;
    unpacker.setArchivePath(package());
    unpacker.setTargetFolder(folder);
    try {
        unpacker.unpack();
        QFAIL("unpacked under a file");
    } catch (const DbError &e) {
        const QString problem = WriteFailureProblem(e.description(), folder, reason);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

#include "tst_archive.moc"
