#include "editor/PinyinInitials.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

// The resource lives in a static library, whose initialiser the linker would otherwise drop.
static void initEditorResources()
{
    Q_INIT_RESOURCE(editor);
}

namespace {

struct InitialsTable {
    QHash<char32_t, QChar> plain;
    QHash<char32_t, QChar> surname;
    QHash<QString, QString> compound;
};

// The generated table (editor/scripts/gen_pinyin_initials.js), compiled in as a resource.
InitialsTable readTable()
{
    initEditorResources();
    InitialsTable table;
    QFile file(QStringLiteral(":/editor/pinyin_initials.txt"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the pinyin table is missing from the program's resources");
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 1 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(tab);
        const QString value = line.mid(tab + 1);
        if (key.startsWith(QLatin1Char('='))) {
            table.compound.insert(key.mid(1), value);
            continue;
        }
        QHash<char32_t, QChar> &target = key.startsWith(QLatin1Char('@')) ? table.surname : table.plain;
        for (char32_t c : value.toUcs4())
            target.insert(c, key.back());
    }
    return table;
}

const InitialsTable &table()
{
    static const InitialsTable t = readTable();
    return t;
}

} // namespace

QString PinyinInitials(const QString &name)
{
    const InitialsTable &t = table();
    const QString text = name.normalized(QString::NormalizationForm_KC).trimmed();
    QString initials;
    qsizetype start = 0;
    for (auto it = t.compound.cbegin(); it != t.compound.cend(); ++it) {
        if (text.startsWith(it.key())) {
            initials = it.value();
            start = it.key().size();
            break;
        }
    }
    bool first = start == 0;
    for (char32_t c : text.mid(start).toUcs4()) {
        if (c < 0x80) {
            if (QChar::isLetter(c))
                initials += QChar(c).toUpper();
            continue;
        }
        const auto surname = first ? t.surname.constFind(c) : t.surname.cend();
        if (surname != t.surname.cend())
            initials += *surname;
        else if (const auto plain = t.plain.constFind(c); plain != t.plain.cend())
            initials += *plain;
        first = false;
    }
    return initials;
}
