// Packing and unpacking packages: round trip, member names, and the refusal of hostile archives,
// built here with libarchive, without leaving anything behind.
#include "TestSupport.h"

#include "data/Database.h"
#include "exchange/Archive.h"
#include "exchange/ModPersonDataEmpOrImp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

struct Member {
    QByteArray name;  // raw bytes as stored in the archive
    QByteArray data;
    unsigned type = AE_IFREG;
    QByteArray link;  // symlink target, or hardlink target when type is AE_IFREG
};
using Members = QList<Member>;

Member file(const QByteArray &name, const QByteArray &data = "data") { return {name, data}; }

// Writes a ZIP archive (names stored as raw bytes unless they are UTF-8), or a tar archive.
void makeArchive(const QString &path, const Members &members, bool zip = true)
{
    std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
    QVERIFY(archive_write_set_format(a.get(), zip ? ARCHIVE_FORMAT_ZIP : ARCHIVE_FORMAT_TAR_USTAR) == ARCHIVE_OK);
    QVERIFY(archive_write_open_filename(a.get(), QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const Member &m : members) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> e(archive_entry_new(), archive_entry_free);
        archive_entry_copy_pathname(e.get(), m.name.constData());
        archive_entry_set_filetype(e.get(), m.type);
        archive_entry_set_perm(e.get(), 0644);
        if (m.type == AE_IFLNK)
            archive_entry_copy_symlink(e.get(), m.link.constData());
        else if (!m.link.isEmpty())
            archive_entry_copy_hardlink(e.get(), m.link.constData());
        if (m.type == AE_IFCHR)
            archive_entry_set_rdev(e.get(), 0x0103);
        const bool hasData = m.type == AE_IFREG && m.link.isEmpty();
        archive_entry_set_size(e.get(), hasData ? m.data.size() : 0);
        QVERIFY(archive_write_header(a.get(), e.get()) == ARCHIVE_OK);
        if (hasData)
            QCOMPARE(archive_write_data(a.get(), m.data.constData(), size_t(m.data.size())), la_ssize_t(m.data.size()));
    }
    QVERIFY(archive_write_close(a.get()) == ARCHIVE_OK);
}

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

template <typename T> void put(QByteArray &out, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out += char((quint64(value) >> (8 * i)) & 0xFF);
}

// A ZIP of one stored member whose name bytes are written as given, without the UTF-8 flag, as
// archivers on Chinese Windows write them (libarchive's writer would mark or convert them).
void makeRawNameZip(const QString &path, const QByteArray &name, const QByteArray &data)
{
    QByteArray local, central, end;
    put<quint32>(local, 0x04034b50); put<quint16>(local, 20); put<quint16>(local, 0); put<quint16>(local, 0);
    put<quint32>(local, 0); put<quint32>(local, crc32(data)); put<quint32>(local, quint32(data.size()));
    put<quint32>(local, quint32(data.size())); put<quint16>(local, quint16(name.size())); put<quint16>(local, 0);
    local += name + data;
    put<quint32>(central, 0x02014b50); put<quint16>(central, 20); put<quint16>(central, 20); put<quint16>(central, 0);
    put<quint16>(central, 0); put<quint32>(central, 0); put<quint32>(central, crc32(data));
    put<quint32>(central, quint32(data.size())); put<quint32>(central, quint32(data.size()));
    put<quint16>(central, quint16(name.size())); put<quint16>(central, 0); put<quint16>(central, 0);
    put<quint16>(central, 0); put<quint16>(central, 0); put<quint32>(central, 0); put<quint32>(central, 0);
    central += name;
    put<quint32>(end, 0x06054b50); put<quint16>(end, 0); put<quint16>(end, 0); put<quint16>(end, 1);
    put<quint16>(end, 1); put<quint32>(end, quint32(central.size())); put<quint32>(end, quint32(local.size()));
    put<quint16>(end, 0);
    writeFile(path, local + central + end);
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}


} // namespace

class TestArchive : public QObject {
    Q_OBJECT
private slots:
    void init();
    void packAndUnpack();
    void memberNames_data();
    void memberNames();
    void hostilePackagesLeaveNothing_data();
    void hostilePackagesLeaveNothing();
    void limits_data();
    void limits();
    void limitsFollowTheListedPersons_data();
    void limitsFollowTheListedPersons();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString path(const QString &name) const { return QDir(m_root->path()).filePath(name); }
    QString package() const { return path(QStringLiteral("pkg.arj")); }
    QString target() const { return path(QStringLiteral("inputTemp")); }
};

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
    QCOMPARE(packer.addFolderFiles(source), 2);
    packer.setArchivePath(package());
    packer.pack();

    // A ZIP archive whose non-ASCII member name is marked as UTF-8 (general purpose flag bit 11).
    const QByteArray zip = contents(package());
    QVERIFY(zip.startsWith("PK\x03\x04"));
    const qsizetype header = zip.indexOf(QByteArray("PK\x03\x04"), zip.indexOf("A01.xml"));
    QVERIFY(header > 0);
    QVERIFY(quint8(zip[header + 7]) & 0x08);

    QDir().mkpath(target());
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
    QTest::newRow("folders dropped") << Members{{"sub/", {}, AE_IFDIR}, file("sub/deep/B01.xml", "b")} << true
                                     << QStringList{"B01.xml=b"};
    QTest::newRow("later of a repeated name wins") << Members{file("a/x.xml", "1"), file("b\\x.xml", "2")} << true
                                                   << QStringList{"x.xml=2"};
    QTest::newRow("CP936 name") << Members{file("\xd6\xd0\xce\xc4.txt", "gbk")} << false
                                << QStringList{"中文.txt=gbk"};
    QTest::newRow("CP936 trail byte is a backslash") << Members{file("\xd5\x5c.txt", "x")} << false
                                                     << QStringList{"誠.txt=x"};
    QTest::newRow("UTF-8 name") << Members{file("数据.xml", "u")} << true << QStringList{"数据.xml=u"};
}

void TestArchive::memberNames()
{
    QFETCH(Members, members);
    QFETCH(bool, zip);
    QFETCH(QStringList, expected);
    if (zip)
        makeArchive(package(), members);
    else
        makeRawNameZip(package(), members.first().name, members.first().data);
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
    const QByteArray outside = QDir(QDir::tempPath()).filePath(QStringLiteral("welvarin-abs-%1.txt"))
                                   .arg(QCoreApplication::applicationPid()).toUtf8();
    QTest::newRow("absolute path") << Members{good, file(outside)} << QByteArray() << true;
    QTest::newRow("drive path") << Members{good, file("C:\\x.txt")} << QByteArray() << true;
    QTest::newRow("parent folder") << Members{good, file("../x.txt")} << QByteArray() << true;
    QTest::newRow("parent folder inside") << Members{good, file("a/../../x.txt")} << QByteArray() << true;
    QTest::newRow("parent folder with backslash") << Members{good, file("..\\x.txt")} << QByteArray() << true;
    QTest::newRow("symbolic link") << Members{good, {"link", {}, AE_IFLNK, "/etc/passwd"}} << QByteArray() << true;
    QTest::newRow("tar with a hard link") << Members{good, {"hard", {}, AE_IFREG, "A01.xml"}} << QByteArray() << false;
    QTest::newRow("tar with a device") << Members{good, {"dev", {}, AE_IFCHR, {}}} << QByteArray() << false;
    QTest::newRow("tar with a fifo") << Members{good, {"fifo", {}, AE_IFIFO, {}}} << QByteArray() << false;
    QTest::newRow("garbage") << Members{} << QByteArray("this is no archive at all, just text\n").repeated(50) << true;
    QTest::newRow("mtree naming a local file") << Members{} << QByteArray("#mtree\nsecret.xml type=file contents=/etc/passwd\n") << true;
    QTest::newRow("empty file") << Members{} << QByteArray() << true;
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
    QDir().mkpath(target());
    writeFile(QDir(target()).filePath(QStringLiteral("stale.xml")), "from the last package");

    MessageRecorder messages;
    messages.expect(MsgResult::Ok);
    QVERIFY(!UnpackToFolder(package(), target()));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, MsgIcon::Critical);
    QCOMPARE(messages.shown[0].title, QStringLiteral("数据接收"));
    QVERIFY2(messages.shown[0].text.startsWith(QStringLiteral("数据包 %1 不能").arg(package())),
             qPrintable(messages.shown[0].text));
    QVERIFY(messages.verifyAndReset());

    QCOMPARE(entries(target()), QStringList());
    QCOMPARE(entries(m_root->path()), QStringList({"inputTemp", "pkg.arj"}));
    for (const Member &m : members)
        if (QFileInfo(QString::fromUtf8(m.name)).isAbsolute())
            QVERIFY(!QFileInfo::exists(QString::fromUtf8(m.name)));
}

void TestArchive::limits_data()
{
    QTest::addColumn<Members>("members");
    QTest::addColumn<int>("maxMembers");
    QTest::addColumn<qint64>("maxMemberBytes");
    QTest::addColumn<qint64>("maxTotalBytes");
    QTest::addColumn<bool>("accepted");
    const Members three{file("a", QByteArray(60, 'a')), file("b", QByteArray(60, 'b')), file("c", QByteArray(60, 'c'))};
    QTest::newRow("within every limit") << three << 3 << qint64(60) << qint64(180) << true;
    QTest::newRow("too many members") << three << 2 << qint64(60) << qint64(180) << false;
    QTest::newRow("member too large") << three << 3 << qint64(59) << qint64(180) << false;
    QTest::newRow("too large in total") << three << 3 << qint64(60) << qint64(179) << false;
    QTest::newRow("directories count as members") << Members{{"d/", {}, AE_IFDIR}, file("d/a")} << 1 << qint64(60)
                                                  << qint64(180) << false;
}

void TestArchive::limits()
{
    QFETCH(Members, members);
    QFETCH(int, maxMembers);
    QFETCH(qint64, maxMemberBytes);
    QFETCH(qint64, maxTotalBytes);
    QFETCH(bool, accepted);
    makeArchive(package(), members, true);
    QDir().mkpath(target());
    writeFile(QDir(target()).filePath(QStringLiteral("a")), "kept unless the package is accepted");

    ArchiveUnpacker unpacker;
    unpacker.setArchivePath(package());
    unpacker.setTargetFolder(target());
    unpacker.setLimits({maxMemberBytes, maxTotalBytes, maxMembers});
    if (accepted) {
        QCOMPARE(unpacker.unpack(), QStringList({"a", "b", "c"}));
        QCOMPARE(contents(QDir(target()).filePath(QStringLiteral("a"))), QByteArray(60, 'a'));
        return;
    }
    QVERIFY_THROWS_EXCEPTION(DbError, unpacker.unpack());
    QCOMPARE(entries(target()), QStringList({"a"}));
    QCOMPARE(contents(QDir(target()).filePath(QStringLiteral("a"))), QByteArray("kept unless the package is accepted"));
}

// A person list of `persons` rows, as the export writes it.
QByteArray personList(int persons)
{
    Recordset rs;
    rs.appendField(QStringLiteral("A00"), FieldType::Text, 36);
    rs.openUnconnected();
    for (int i = 0; i < persons; ++i) {
        rs.addNew();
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
    QTest::addColumn<int>("photos");
    QTest::addColumn<qint64>("memberBytes");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a photo per person") << 40 << 40 << qint64(100) << true;
    // Tiny members far beyond what the listed persons can bring: refused, and nothing written.
    QTest::newRow("more members than persons and sets") << 1 << 200 << qint64(1) << false;
    // One person cannot need a member of 40 MB.
    QTest::newRow("member too large for the persons") << 1 << 1 << (qint64(40) << 20) << false;
}

void TestArchive::limitsFollowTheListedPersons()
{
    QFETCH(int, persons);
    QFETCH(int, photos);
    QFETCH(qint64, memberBytes);
    QFETCH(bool, accepted);
    Members members{file("PersonLst.xml", personList(persons))};
    for (int i = 0; i < photos; ++i)
        members << file(QStringLiteral("p-%1.jpg").arg(i).toUtf8(), QByteArray(memberBytes, 'j'));
    makeArchive(package(), members);
    MessageRecorder messages;
    if (!accepted)
        messages.expect(MsgResult::Ok);
    QCOMPARE(UnpackToFolder(package(), target()), accepted);
    QVERIFY(messages.verifyAndReset());
    QCOMPARE(entries(target()).size(), accepted ? photos + 1 : 0);
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
