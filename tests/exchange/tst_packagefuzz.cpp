// Mutated packages, a few hundred from a fixed seed: whatever a member holds, the merge neither
// crashes nor half-imports. Either the receiving database and photos stay exactly as they were,
// or the merge reports success and every chosen person arrived whole.
// WELVARIN_FUZZ_CASES and WELVARIN_FUZZ_SEED run a longer or another series.
#include "TestSupport.h"

#include "app/MainModule.h"
#include "data/Database.h"
#include "exchange/ModPersonDataEmpOrImp.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Top unit code that both the sender and the receiver register in B01; it is also set as
// gstrUnitCode before the package is written, so both databases share the same top unit.
const QString kOwnUnit = QStringLiteral("001000000000000");
// The three persons written into the package and chosen in every merge; after an accepted merge
// each of them is checked in A01, A24, A16, A37 and the photo folder.
const QStringList kChosen{QStringLiteral("s-1"), QStringLiteral("s-2"), QStringLiteral("s-3")};

// Answers every box without a user. A Yes/No question gets Yes, so a question about unknown codes
// lets the merge go on; any other box gets Ok. Each box is counted.
class AnsweringHandler : public MessageHandler {
public:
    MsgResult show(const MessageRequest &request) override
    {
        ++shown;
        return request.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    }
    // Number of boxes answered, plus one added by hand when MergePackage throws DbError, so a
    // refusal by exception also counts as something shown.
    int shown = 0;
};

// Every table the merge touches, and the photo folder's files with their contents.
QStringList receiverState()
{
    // One entry per row as "table:v1|v2|...", then one "name=hex" per photo file, so two states
    // are equal only when every listed row and every photo byte match.
    QStringList state;
    for (const QString &table : {QStringLiteral("A01"), QStringLiteral("A24"), QStringLiteral("A37"),
                                 QStringLiteral("A16"), QStringLiteral("B01")})
        for (Recordset rs = gcnnDatabase.openRecordset(QStringLiteral("select * from %1 order by 1").arg(table)); !rs.eof();
             rs.moveNext()) {
            QStringList values;
            for (int i = 0; i < rs.fieldCount(); ++i)
                values << VariantText(rs.value(i));
            state << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    const QDir photos(gstrPhotoPath);
    // Hidden files are listed too, so a hidden file left in the photo folder counts as a change.
    for (const QString &name : photos.entryList(QDir::Files | QDir::Hidden))
        state << name + QLatin1Char('=') + QString::fromLatin1(readFile(photos.filePath(name)).toHex());
    return state;
}

// Rows of a member for one person, compared as the database compares identifiers.
int memberRows(const QString &path, const QString &person)
{
    // Counts member rows whose A00 equals person ignoring case; rows s-1, S-2 and s-2 give 2 for
    // "s-2", matching what the database holds after an accepted merge.
    int count = 0;
    for (Recordset rs = Recordset::openFile(path); !rs.eof(); rs.moveNext())
        count += rs.value(QStringLiteral("A00")).toString().compare(person, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

int databaseRows(const QString &table, const QString &person)
{
    // Leaves the A00 comparison to the database that memberRows mirrors; sqlEscape keeps a quote
    // in the identifier inside the SQL literal.
    return gcnnDatabase.openRecordset(QStringLiteral("select A00 from %1 where A00 = '%2'").arg(table, sqlEscape(person)))
        .recordCount();
}

// One mutation of the member text: the kinds of damage a package meets on its way.
QByteArray mutate(QByteArray text, QRandomGenerator &random)
{
    // One position serves every kind of mutation. An empty text uses 0, because bounded needs a
    // positive bound.
    const int at = text.isEmpty() ? 0 : int(random.bounded(text.size()));
    // Snippets mix rows for chosen persons (one in another case), a row in a foreign namespace,
    // character references, stray markup, values aimed at the date, yes/no and number checks,
    // schema attributes and a 300-byte run. Inserts and replacements draw from the same list.
    static const QList<QByteArray> snippets{
        "<z:row A00=\"s-1\"/>", "<z:row A00=\"S-2\" A0101=\"x\"/>", "<y:row xmlns:y=\"urn:x\"/>", "&#x0B;", "&#0;",
        "\xe4\xb8", "\"", "<", "&amp;", "xmlns:z=\"#RowsetSchema\"", "</rs:data>", "<!-- c -->", "\x00",
        "A0107=\"2003.10\"", "A0107=\"not a date\"", "A01024=\"maybe\"", "A2499=\"x\"", "dt:type=\"int\"",
        "rs:name=\"A0101\"", " xmlns=\"#RowsetSchema\"", QByteArray(300, 'W')};
    // Six outcomes, 0 to 5; 5 falls to default.
    switch (random.bounded(6)) {
    case 0:  // a flipped byte
        if (!text.isEmpty())
            text[at] = char(text[at] ^ (1 << random.bounded(8)));
        break;
    case 1:  // cut short
        // Keeps bytes before at; at 0 empties the member.
        text.truncate(at);
        break;
    case 2:  // a piece removed
        // Removes up to 199 bytes; near the end this only shortens the text.
        text.remove(at, int(random.bounded(200)));
        break;
    case 3:  // a snippet inserted
        text.insert(at, snippets[int(random.bounded(snippets.size()))]);
        break;
    case 4:  // an attribute value replaced
    {
        // The value between the first =" at or after at and the next quote is replaced. For
        // A0101="x" with =" at q, the value starts at q+2 and is end-q-2 characters long.
        const int quote = int(text.indexOf("=\"", at));
        const int end = quote < 0 ? -1 : int(text.indexOf('"', quote + 2));
        // With no attribute after at, the text is returned unchanged.
        if (end > 0)
            text.replace(quote + 2, end - quote - 2, snippets[int(random.bounded(snippets.size()))]);
        break;
    }
    default:  // a row removed or repeated
    {
        // The row runs from "<z:row" through its "/>", hence end + 2. A coin flip deletes it or
        // inserts a second copy in front of it. With no row after at, nothing changes.
        const int start = int(text.indexOf("<z:row", at));
        const int end = start < 0 ? -1 : int(text.indexOf("/>", start));
        if (end > 0) {
            const QByteArray row = text.mid(start, end + 2 - start);
            if (random.bounded(2))
                text.remove(start, row.size());
            else
                text.insert(start, row);
        }
        break;
    }
    }
    return text;
}

} // namespace

// initTestCase builds one valid package. mutatedPackages merges mutated copies into a fresh
// receiver per case. quickAndFullReadingAgree only reads mutated copies.
class TestPackageFuzz : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mutatedPackages();
    void quickAndFullReadingAgree();

private:
    // Holds the package, its unpacked members, the receiver copy and the two reading files for the
    // whole run.
    QTemporaryDir m_work;
    QString m_members;   // the unpacked valid package
    QString m_receiver;  // the receiving database before each case
};

void TestPackageFuzz::initTestCase()
{
    gintEdition = 1;
    gstrUnitCode = kOwnUnit;
    m_members = m_work.filePath(QStringLiteral("members"));
    m_receiver = m_work.filePath(QStringLiteral("receiver.mdb"));
    {
        // The block ends the sender's fixture before the receiver's fixture is created.
        ProgramFolderFixture sender;
        sender.openDatabase();
        gstrPhotoPath = sender.file(QStringLiteral("ExpertPhotos"));
        executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','县科协')").arg(kOwnUnit),
                    QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('001001000000000','001001','乡站')")});
        // Each person gets one A01 row, one A24 row and two A16 rows (one a full date, one
        // year.month text). Each also gets an A37 text holding &, < and a quote, which the package
        // must escape, and a photo.
        for (int i = 1; i <= 3; ++i) {
            executeAll({QStringLiteral("insert into A01 (A00,A0101,A0104,A0107,A01024,A01098,A01B00) values "
                                       "('s-%1','人%1','1','1960-01-0%1',1,%1,'001001000000000')").arg(i),
                        QStringLiteral("insert into A24 (A00,A24001,A2499) values ('s-%1','类别',1)").arg(i),
                        QStringLiteral("insert into A16 (A00,A1601,A1607,A1699) values ('s-%1','1990-01-01','单位',1)").arg(i),
                        QStringLiteral("insert into A16 (A00,A1601,A1607,A1699) values ('s-%1','2000.05','单位二',2)").arg(i),
                        QStringLiteral("insert into A37 (A00,A3701) values ('s-%1','地址 & <引号\">')").arg(i)});
            writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-%1.jpg").arg(i)), "photo " + QByteArray::number(i));
        }
        // Writing and unpacking a valid package must show no box; verifyAndReset fails the test
        // otherwise.
        MessageRecorder noMessages;
        QVERIFY(WritePackage(m_work.filePath(QStringLiteral("good.arj")), kChosen));
        QVERIFY(UnpackToFolder(m_work.filePath(QStringLiteral("good.arj")), m_members));
        QVERIFY(noMessages.verifyAndReset());
    }
    // The receiver holds an earlier s-2 with its own A37 row, which a merge must replace, and r-1,
    // which no package names.
    ProgramFolderFixture receiver;
    receiver.openDatabase();
    executeAll({QStringLiteral("insert into B01 (DmCod,DmLevCod,DmCpt) values ('%1','001','市科协')").arg(kOwnUnit),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('s-2','旧人',4,'%1')").arg(kOwnUnit),
                QStringLiteral("insert into A37 (A00,A3701) values ('s-2','旧地址')"),
                QStringLiteral("insert into A01 (A00,A0101,A01098,A01B00) values ('r-1','本地',5,'%1')").arg(kOwnUnit)});
    // The connection is closed before the database file is copied; the copy is the starting
    // receiver for every case.
    gcnnDatabase.close();
    QVERIFY(QFile::copy(receiver.file(QStringLiteral("Dravik.mdb")), m_receiver));
}

void TestPackageFuzz::mutatedPackages()
{
    // A positive WELVARIN_FUZZ_CASES sets the count; unset, zero or non-numeric gives 300.
    const int cases = qEnvironmentVariableIntValue("WELVARIN_FUZZ_CASES") > 0 ? qEnvironmentVariableIntValue("WELVARIN_FUZZ_CASES") : 300;
    // Any set value, including 0, replaces the fixed default; the seed appears in every failure
    // context.
    const quint32 seed = qEnvironmentVariableIsSet("WELVARIN_FUZZ_SEED") ? quint32(qEnvironmentVariableIntValue("WELVARIN_FUZZ_SEED")) : 20261213u;
    QRandomGenerator random(seed);
    // Only the .xml members are mutated; the other member files are restored unchanged each case.
    const QStringList names = QDir(m_members).entryList({QStringLiteral("*.xml")}, QDir::Files);
    int accepted = 0;
    // Every member's bytes are read once and rewritten into inputTemp each case, so one case's
    // mutations never reach the next.
    QHash<QString, QByteArray> pristine;
    for (const QString &name : QDir(m_members).entryList(QDir::Files))
        pristine.insert(name, readFile(QDir(m_members).filePath(name)));
    const QByteArray receiverBytes = readFile(m_receiver);
    ProgramFolderFixture folder(false);
    gstrPhotoPath = folder.file(QStringLiteral("ExpertPhotos"));
    const QString input = folder.file(QStringLiteral("inputTemp"));
    for (int n = 0; n < cases; ++n) {
        // The connection is closed before the receiver's bytes overwrite its file, then reopened
        // on the restored copy.
        gcnnDatabase.close();
        writeFile(folder.file(QStringLiteral("Dravik.mdb")), receiverBytes);
        folder.openDatabase();
        gcnnDatabase.execute(QStringLiteral("PRAGMA synchronous = OFF"));  // the cases need no durable commits
        // The photo folder is emptied and holds only the old s-2 photo, the receiver's starting
        // photos in every case.
        QVERIFY(QDir(gstrPhotoPath).removeRecursively() && QDir().mkpath(gstrPhotoPath));
        writeFile(QDir(gstrPhotoPath).filePath(QStringLiteral("s-2.jpg")), "old photo");
        QVERIFY(QDir().mkpath(input));
        for (auto it = pristine.cbegin(); it != pristine.cend(); ++it)
            writeFile(QDir(input).filePath(it.key()), it.value());
        // One to three mutations; the same member may be drawn twice, so a name can repeat in
        // changed.
        const int mutations = 1 + int(random.bounded(3));
        QStringList changed;
        for (int m = 0; m < mutations; ++m) {
            const QString name = names[int(random.bounded(names.size()))];
            const QString path = QDir(input).filePath(name);
            writeFile(path, mutate(readFile(path), random));
            changed << name;
        }
        // Captured after the members are mutated but before the merge, so it describes only the
        // receiver.
        const QStringList before = receiverState();
        AnsweringHandler handler;
        // The handler is installed only around the merge and the previous one restored.
        MessageHandler *previous = setMessageHandler(&handler);
        bool merged = false;
        try {
            merged = MergePackage(input, kChosen, QStringLiteral("001"));
        } catch (const DbError &) {
            ++handler.shown;  // the wizard shows the failure's description
        }
        setMessageHandler(previous);
        // The generator is shared across cases, so rerunning with the same seed and at least n+1
        // cases reaches this case again.
        const QString context = QStringLiteral("case %1 (seed %2), changed %3").arg(n).arg(seed).arg(changed.join(','));
        if (!merged) {
            // A refusal must leave every row and photo byte as before and must have shown at least
            // one box.
            QVERIFY2(receiverState() == before, qPrintable(context));
            QVERIFY2(handler.shown > 0, qPrintable(context + QStringLiteral(": refused without a word")));
            continue;
        }
        ++accepted;
        // An accepted merge must leave each chosen person once in A01. In A24, A16 and A37 it must
        // leave as many rows as the possibly mutated member holds; a repeated A16 row for s-1
        // makes 3, and the database must hold 3.
        for (const QString &person : kChosen) {
            QVERIFY2(databaseRows(QStringLiteral("A01"), person) == 1, qPrintable(context + QLatin1Char(' ') + person));
            for (const QString &table : {QStringLiteral("A24"), QStringLiteral("A16"), QStringLiteral("A37")})
                QVERIFY2(databaseRows(table, person) == memberRows(QDir(input).filePath(table + QStringLiteral(".xml")), person),
                         qPrintable(context + QLatin1Char(' ') + person + QLatin1Char(' ') + table));
            QVERIFY2(QFile::exists(QDir(gstrPhotoPath).filePath(person + QStringLiteral(".jpg"))), qPrintable(context));
        }
        // No directory named ExpertPhotos.* may remain in the program folder, hidden ones
        // included.
        QVERIFY2(QDir(folder.path()).entryList({QStringLiteral("ExpertPhotos.*")}, QDir::Dirs | QDir::Hidden).isEmpty(),
                 qPrintable(context));
    }
    qInfo("%d of %d mutated packages were accepted whole; the others changed nothing", accepted, cases);
    // If all cases were refused or all accepted, the series would not have exercised both
    // outcomes.
    QVERIFY(accepted > 0 && accepted < cases);
}

// The recordset reader takes plain rows by hand and leaves everything else to the full XML reader.
// A comment after the root element changes nothing for XML but always sends a file to the full
// reader, so the two readings of each mutated member must agree: the same rows, or both refused.
void TestPackageFuzz::quickAndFullReadingAgree()
{
    // Four times the merge count, since each case only reads.
    const int cases = 4 * (qEnvironmentVariableIntValue("WELVARIN_FUZZ_CASES") > 0 ? qEnvironmentVariableIntValue("WELVARIN_FUZZ_CASES") : 300);
    // The default seed differs from mutatedPackages's default; a set WELVARIN_FUZZ_SEED gives both
    // tests the same seed.
    QRandomGenerator random(qEnvironmentVariableIsSet("WELVARIN_FUZZ_SEED") ? quint32(qEnvironmentVariableIntValue("WELVARIN_FUZZ_SEED")) : 20261214u);
    const QStringList names = QDir(m_members).entryList({QStringLiteral("*.xml")}, QDir::Files);
    const QString quick = m_work.filePath(QStringLiteral("quick.xml"));
    const QString full = m_work.filePath(QStringLiteral("full.xml"));
    // Each row becomes name=typeId:value per field, so a type difference is a disagreement. Any
    // DbError gives the single entry "refused", so two refusals match whatever their messages say.
    auto read = [](const QString &path) {
        QStringList rows;
        try {
            for (Recordset rs = Recordset::openFile(path); !rs.eof(); rs.moveNext()) {
                QStringList values;
                for (int i = 0; i < rs.fieldCount(); ++i)
                    values << rs.field(i).name + QLatin1Char('=') + QString::number(rs.value(i).typeId()) + QLatin1Char(':') +
                                  rs.value(i).toString();
                rows << values.join(QLatin1Char('|'));
            }
        } catch (const DbError &) {
            return QStringList{QStringLiteral("refused")};
        }
        return rows;
    };
    int refused = 0;
    for (int n = 0; n < cases; ++n) {
        QByteArray text = readFile(QDir(m_members).filePath(names[int(random.bounded(names.size()))]));
        // Zero to two mutations, so unchanged members are compared too.
        for (int m = int(random.bounded(3)); m > 0; --m)
            text = mutate(text, random);
        writeFile(quick, text);
        writeFile(full, text + "\n<!-- read in full -->\n");
        const QStringList rows = read(quick);
        // On disagreement the quick file is copied to the temp folder under the case number before
        // QCOMPARE stops the test.
        if (rows != read(full))
            QFile::copy(quick, QDir::temp().filePath(QStringLiteral("welvarin-disagreement-%1.xml").arg(n)));
        QCOMPARE(rows, read(full));
        // Counted from the quick reading, which equals the full reading once QCOMPARE has passed.
        refused += rows == QStringList{QStringLiteral("refused")} ? 1 : 0;
    }
    // Both refusals and readings with rows must occur.
    QVERIFY(refused > 0 && refused < cases);
}

QTEST_GUILESS_MAIN(TestPackageFuzz)
#include "tst_packagefuzz.moc"
