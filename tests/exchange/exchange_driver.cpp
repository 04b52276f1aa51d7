// Runs one exchange operation on a program folder, for the kill test (kill-test.sh), which kills
// it at chosen moments and then checks what the next start finds:
//   exchange_driver setup DIR BUILT_DB PERSONS   the program folder, a package unpacked in DIR/inputTemp
//                                                and a backup DIR.backup.mdb, all of PERSONS persons
//   exchange_driver import DIR                   merges DIR/inputTemp into DIR/Dravik.mdb
//   exchange_driver restore DIR                  restores DIR.backup.mdb
//   exchange_driver start DIR                    the start-up step of the program
//   exchange_driver state DIR                    prints persons, photos and the folder's entries
#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "data/Database.h"
#include "exchange/DatabaseBackup.h"
#include "exchange/InterruptedWork.h"
#include "exchange/ModPersonDataEmpOrImp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// A message handler that needs no user: each message is printed to stderr and answered at once,
// Yes for a yes/no question and Ok for any other buttons, so a command run by the kill test never
// waits for a click.
class PrintingHandler : public MessageHandler {
public:
    MsgResult show(const MessageRequest &request) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        return request.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    }
};

// Throws DbError when the file cannot be opened or fewer bytes are written than given; main
// catches it, prints it and exits with 1.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw DbError(QStringLiteral("cannot write %1").arg(path));
}

// Points the program's globals at one program folder: the WELVARIN_HOME variable, the database
// Dravik.mdb, the photo folder ExpertPhotos, edition 1 and the unit code. Every command calls it
// before touching the database; setup calls it twice and closes the sender's database in between.
void openProgramFolder(const QString &dir)
{
    qputenv("WELVARIN_HOME", QFile::encodeName(dir));
    gcnnDatabase.openFile(QDir(dir).filePath(QStringLiteral("Dravik.mdb")));
    gstrPhotoPath = QDir(dir).filePath(QStringLiteral("ExpertPhotos"));
    gintEdition = 1;
    gstrUnitCode = QStringLiteral("001000000000000");
}

// `count` persons named after `tag`, each with sets and a photo of its own content.
void seedPersons(const QString &tag, int count)
{
    // All rows of all persons go in under one transaction, committed only after the loop has also
    // written every photo.
    Transaction transaction(gcnnDatabase);
    for (int i = 0; i < count; ++i) {
        // Ids are padded to five digits, so i = 7 gives "p-00007", the same ids setup lists for
        // the package.
        const QString id = QStringLiteral("p-%1").arg(i, 5, 10, QLatin1Char('0'));
        // A0101 is the tag followed by the number: tag "新" and i = 3 give "新3", with A01098 set to
        // 3.
        gcnnDatabase.execute(QStringLiteral("insert into A01 (A00,A0101,A0107,A01098,A01B00) values "
                                            "('%1','%2%3','1970-01-01',%3,'001000000000000')").arg(id, tag).arg(i));
        gcnnDatabase.execute(QStringLiteral("insert into A24 (A00,A24001,A2499) values ('%1','%2',1)").arg(id, tag));
        gcnnDatabase.execute(QStringLiteral("insert into A16 (A00,A1607,A1699) values ('%1','%2',1)").arg(id, tag));
        // The photo is the tag and id repeated 2000 times, so the sender's and the receiver's
        // photo of the same id differ in content.
        writeBytes(QDir(gstrPhotoPath).filePath(id + QStringLiteral(".jpg")), (tag + id).toUtf8().repeated(2000));
    }
    transaction.commit();
}

// Builds a sender folder beside DIR from the same built database, gives it PERSONS persons tagged
// 新, and writes from it the package and the backup. DIR then gets the same ids tagged 旧, so the
// import has existing persons to merge over. The package is unpacked into DIR/inputTemp and the
// sender folder is deleted.
void setup(const QString &dir, const QString &builtDb, int persons)
{
    const QString sender = dir + QStringLiteral(".sender");
    for (const QString &folder : {dir, sender}) {
        // Any earlier folder is removed first, because QFile::copy does not overwrite an existing
        // file.
        QDir(folder).removeRecursively();
        QDir().mkpath(QDir(folder).filePath(QStringLiteral("ExpertPhotos")));
        if (!QFile::copy(builtDb, QDir(folder).filePath(QStringLiteral("Dravik.mdb"))))
            throw DbError(QStringLiteral("cannot copy %1").arg(builtDb));
    }
    openProgramFolder(sender);
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001000000000000','001','发送单位')"));
    seedPersons(QStringLiteral("新"), persons);
    Collection ids;
    for (int i = 0; i < persons; ++i)
        ids << QStringLiteral("p-%1").arg(i, 5, 10, QLatin1Char('0'));
    const QString package = dir + QStringLiteral(".package.arj");
    if (!WritePackage(package, ids))
        throw DbError(QStringLiteral("cannot write the package"));
    // Written while the sender's database is still open, before it is closed below.
    WriteBackup(dir + QStringLiteral(".backup.mdb"), true);
    gcnnDatabase.close();

    openProgramFolder(dir);
    gcnnDatabase.execute(QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001000000000000','001','本单位')"));
    seedPersons(QStringLiteral("旧"), persons);
    if (!UnpackToFolder(package, QDir(dir).filePath(QStringLiteral("inputTemp"))))
        throw DbError(QStringLiteral("cannot unpack the package"));
    // Only DIR, DIR.package.arj and DIR.backup.mdb are left.
    QDir(sender).removeRecursively();
}

bool import(const QString &dir)
{
    openProgramFolder(dir);
    const QString folder = QDir(dir).filePath(QStringLiteral("inputTemp"));
    Collection ids;
    // Every A00 in the unpacked person list is chosen, so the whole package is merged.
    for (Recordset rs = Recordset::openFile(QDir(folder).filePath(QStringLiteral("PersonLst.xml"))); !rs.eof(); rs.moveNext())
        ids << rs.value(QStringLiteral("A00")).toString();
    return MergePackage(folder, ids, QStringLiteral("001"));
}

// Prints one line the kill test can compare between runs: the first 12 hex digits of a SHA-1 over
// every row of A01, A24 and A16, the same for the photos, and the folder's entries.
void printState(const QString &dir)
{
    QTextStream out(stdout);
    openProgramFolder(dir);
    QCryptographicHash persons(QCryptographicHash::Sha1);
    for (const QString &table : {QStringLiteral("A01"), QStringLiteral("A24"), QStringLiteral("A16")}) {
        // Rows are sorted by A00, so the hash does not depend on the order the database returns
        // them in.
        for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select * from %1 order by A00").arg(table)); !rs.eof(); rs.moveNext())
            for (int i = 0; i < rs.fieldCount(); ++i)
                persons.addData(VariantText(rs.value(i)).toUtf8() + '|');
    }
    gcnnDatabase.close();
    QCryptographicHash photos(QCryptographicHash::Sha1);
    const QDir photoDir(QDir(dir).filePath(QStringLiteral("ExpertPhotos")));
    // Hidden files are hashed too, by name and contents in name order.
    for (const QString &name : photoDir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(photoDir.filePath(name));
        f.open(QIODevice::ReadOnly);
        photos.addData(name.toUtf8() + ':' + f.readAll() + '|');
    }
    // The program folder's own entries, hidden ones included, sorted by name and joined with
    // commas.
    out << "persons " << persons.result().toHex().left(12) << " photos " << photos.result().toHex().left(12) << " entries "
        << QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(QLatin1Char(',')) << "\n";
}

} // namespace

// Exit codes: 2 for a wrong command or argument count, 1 for a caught exception or a failed
// import, 0 otherwise.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PrintingHandler handler;
    // Installed before any command, so no message can block the process.
    setMessageHandler(&handler);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString command = args[1];
    // Made absolute, so DIR.backup.mdb, DIR.sender and DIR.package.arj land beside the folder
    // whatever the working directory is.
    const QString dir = QDir(args[2]).absolutePath();
    try {
        // setup with any other argument count falls through the chain below to the final return 2.
        if (command == QLatin1String("setup") && args.size() == 5)
            setup(dir, args[3], args[4].toInt());
        else if (command == QLatin1String("import"))
            return import(dir) ? 0 : 1;
        else if (command == QLatin1String("restore")) {
            // The folder is opened first so the program's globals point at it before the backup is
            // restored.
            openProgramFolder(dir);
            RestoreBackup(dir + QStringLiteral(".backup.mdb"));
        } else if (command == QLatin1String("start"))
            CheckFilesAtStart(dir);
        else if (command == QLatin1String("state"))
            printState(dir);
        else
            return 2;
    } catch (const std::exception &e) {
        // Any std::exception from a command ends here; its text goes to stderr.
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
