#include "data/JetSql.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>

#include <sqlite3.h>

namespace {

// ---------------------------------------------------------------- tokens

enum class Tok { Word, Number, String, Quoted, Punct, Open, Close };

struct Token {
    Tok type;
    QString text;
    QString space;  // white space before the token
};

QList<Token> tokenize(const QString &sql)
{
    QList<Token> out;
    QString space;
    const int n = int(sql.size());
    int i = 0;
    auto push = [&](Tok t, int from, int to) {
        out.append({t, sql.mid(from, to - from), space});
        space.clear();
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            space += c;
            ++i;
        } else if (c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            push(Tok::String, i, qMin(j + 1, n));
            i = j + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = sql.indexOf(close, i + 1);
            if (j < 0)
                j = n - 1;
            push(Tok::Quoted, i, j + 1);
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            // #2001-02-03# date literal
            const int j = sql.indexOf(QLatin1Char('#'), i + 1);
            if (j > i) {
                out.append({Tok::String, QLatin1Char('\'') + sql.mid(i + 1, j - i - 1).trimmed() + QLatin1Char('\''), space});
                space.clear();
                i = j + 1;
            } else {
                push(Tok::Punct, i, i + 1);
                ++i;
            }
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            int j = i;
            while (j < n && (sql[j].isDigit() || sql[j] == QLatin1Char('.')))
                ++j;
            push(Tok::Number, i, j);
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            push(Tok::Word, i, j);
            i = j;
        } else if (c == QLatin1Char('(')) {
            push(Tok::Open, i, i + 1);
            ++i;
        } else if (c == QLatin1Char(')')) {
            push(Tok::Close, i, i + 1);
            ++i;
        } else {
            int len = 1;
            const QString two = sql.mid(i, 2);
            if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=") ||
                two == QLatin1String("!=") || two == QLatin1String("||"))
                len = 2;
            push(Tok::Punct, i, i + len);
            i += len;
        }
    }
    if (!space.isEmpty())
        out.append({Tok::Punct, QString(), space});
    return out;
}

bool isWord(const Token &t, const char *w)
{
    return t.type == Tok::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

// Translates a bracketed or back-quoted name to SQLite's double-quoted form.
void normaliseQuoted(Token &t)
{
    if (t.type == Tok::Quoted && !t.text.startsWith(QLatin1Char('"')))
        t.text = QLatin1Char('"') + t.text.mid(1, t.text.size() - 2) + QLatin1Char('"');
}

// ---------------------------------------------------------------- "+" as Jet's addition or concatenation

// Tokens that bind less tightly than "+": an operand of "+" never extends across them.
bool isBoundary(const Token &t)
{
    static const QSet<QString> words = {
        "select", "from", "where", "and", "or", "not", "set", "on", "then", "when", "else", "end", "case",
        "as", "like", "is", "between", "in", "by", "having", "values", "distinct", "top", "join", "left",
        "right", "inner", "outer", "order", "group", "union", "all", "asc", "desc", "limit", "into",
        "update", "insert", "delete", "escape", "exists", "cross", "full", "natural", "using", "collate"};
    switch (t.type) {
    case Tok::Word: return words.contains(t.text.toLower());
    case Tok::Punct:
        return t.text == QLatin1String(",") || t.text == QLatin1String("=") || t.text == QLatin1String("<>") ||
               t.text == QLatin1String("<") || t.text == QLatin1String(">") || t.text == QLatin1String("<=") ||
               t.text == QLatin1String(">=") || t.text == QLatin1String("!=") || t.text == QLatin1String(";") ||
               t.text.isEmpty();
    default: return false;
    }
}

bool isOperand(const Token &t)
{
    return t.type == Tok::Word || t.type == Tok::Number || t.type == Tok::String || t.type == Tok::Quoted ||
           t.type == Tok::Close;
}

QString joinTokens(const QList<Token> &toks, int from, int to)
{
    QString s;
    for (int i = from; i < to; ++i)
        s += toks[i].space + toks[i].text;
    return s;
}

// Rewrites one run of tokens at a single nesting depth, groups already rewritten inside.
// Returns the run as text.
QString rewriteSegment(const QList<Token> &toks, int from, int to)
{
    // Binary + and - at this depth split the run into terms.
    QList<int> ops;
    for (int i = from; i < to; ++i) {
        const Token &t = toks[i];
        if (t.type == Tok::Punct && (t.text == QLatin1String("+") || t.text == QLatin1String("-")) && i > from &&
            isOperand(toks[i - 1]))
            ops << i;
    }
    bool anyPlus = false;
    for (int i : ops)
        anyPlus = anyPlus || toks[i].text == QLatin1String("+");
    if (!anyPlus)
        return joinTokens(toks, from, to);

    QString lead = toks[from].space;
    QList<Token> body = toks.mid(from, to - from);
    body[0].space.clear();
    QString acc = joinTokens(body, 0, ops[0] - from);
    for (int k = 0; k < ops.size(); ++k) {
        const int end = k + 1 < ops.size() ? ops[k + 1] : to;
        QString term = joinTokens(toks, ops[k] + 1, end).trimmed();
        if (toks[ops[k]].text == QLatin1String("+"))
            acc = QStringLiteral("jet_add(%1, %2)").arg(acc.trimmed(), term);
        else
            acc = acc + QStringLiteral(" - ") + term;
    }
    return lead + acc;
}

// Rewrites tokens [from, to) of one depth; a group "( … )" is rewritten first and then stands as one operand.
QString rewriteLevel(const QList<Token> &toks, int &pos, bool inGroup)
{
    QList<Token> flat;  // this level's tokens, with each group folded into one Word token
    while (pos < toks.size()) {
        const Token &t = toks[pos];
        if (t.type == Tok::Close && inGroup)
            break;
        if (t.type == Tok::Open) {
            const QString space = t.space;
            ++pos;
            const QString inner = rewriteLevel(toks, pos, true);
            QString closeSpace;
            if (pos < toks.size())
                closeSpace = toks[pos].space;
            ++pos;  // the closing parenthesis
            flat.append({Tok::Close, QLatin1Char('(') + inner + closeSpace + QLatin1Char(')'), space});
            continue;
        }
        flat.append(t);
        ++pos;
    }
    QString out;
    int start = 0;
    for (int i = 0; i <= flat.size(); ++i) {
        if (i == flat.size() || isBoundary(flat[i])) {
            if (i > start)
                out += rewriteSegment(flat, start, i);
            if (i < flat.size())
                out += flat[i].space + flat[i].text;
            start = i + 1;
        }
    }
    return out;
}

// ---------------------------------------------------------------- top N

// Moves "select [distinct] top N" to a LIMIT at the end of the same query level.
void moveTop(QList<Token> &toks)
{
    for (int i = 0; i < toks.size(); ++i) {
        if (!isWord(toks[i], "select"))
            continue;
        int j = i + 1;
        if (j < toks.size() && (isWord(toks[j], "distinct") || isWord(toks[j], "all")))
            ++j;
        if (j + 1 >= toks.size() || !isWord(toks[j], "top") || toks[j + 1].type != Tok::Number)
            continue;
        const QString count = toks[j + 1].text;
        toks.remove(j, 2);
        // the end of this query: the closing parenthesis of its depth, a ';' or the end
        int depth = 0;
        int k = i + 1;
        for (; k < toks.size(); ++k) {
            if (toks[k].type == Tok::Open)
                ++depth;
            else if (toks[k].type == Tok::Close) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && toks[k].type == Tok::Punct && (toks[k].text == QLatin1String(";") || toks[k].text.isEmpty()))
                break;
        }
        toks.insert(k, {Tok::Word, QStringLiteral("LIMIT ") + count, QStringLiteral(" ")});
    }
}

// ---------------------------------------------------------------- functions

QString argText(sqlite3_value *v)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    const QString s = argText(argv[0]);
    const int start = qMax(1, sqlite3_value_int(argv[1]));
    const int len = argc > 2 ? qMax(0, sqlite3_value_int(argv[2])) : -1;
    resultText(ctx, start > s.size() ? QString() : s.mid(start - 1, len));
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, int(argText(argv[0]).size()));
}

void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, argc > 1 ? jetFormat(argText(argv[0]), argText(argv[1])) : argText(argv[0]));
}

bool isNumeric(sqlite3_value *v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// Jet's "+": null when either side is null, concatenation of two texts, otherwise addition.
void fnAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *a = argv[0];
    sqlite3_value *b = argv[1];
    if (sqlite3_value_type(a) == SQLITE_NULL || sqlite3_value_type(b) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    bool numeric = isNumeric(a) && isNumeric(b);
    if (!numeric && (isNumeric(a) || isNumeric(b))) {
        // a number and a text: add when the text reads as a number
        bool ok = false;
        argText(isNumeric(a) ? b : a).trimmed().toDouble(&ok);
        numeric = ok;
    }
    if (!numeric) {
        resultText(ctx, argText(a) + argText(b));
        return;
    }
    const bool integral = sqlite3_value_numeric_type(a) == SQLITE_INTEGER && sqlite3_value_numeric_type(b) == SQLITE_INTEGER;
    if (integral)
        sqlite3_result_int64(ctx, sqlite3_value_int64(a) + sqlite3_value_int64(b));
    else
        sqlite3_result_double(ctx, sqlite3_value_double(a) + sqlite3_value_double(b));
}

} // namespace

QString translateJet(const QString &jetSql)
{
    QList<Token> toks = tokenize(jetSql);
    for (int i = 0; i + 2 < toks.size(); ++i) {
        if (isWord(toks[i], "delete") && toks[i + 1].type == Tok::Punct && toks[i + 1].text == QLatin1String("*") &&
            isWord(toks[i + 2], "from"))
            toks.remove(i + 1);
    }
    for (Token &t : toks)
        normaliseQuoted(t);
    moveTop(toks);
    int pos = 0;
    return rewriteLevel(toks, pos, false);
}

QString jetFormat(const QString &value, const QString &pattern)
{
    // Date and time are read apart: a QDateTime in local time would consult the time zone on every row.
    const QString t = value.trimmed();
    QDate d;
    QTime tm(0, 0);
    if (t.size() >= 19) {
        d = QDate::fromString(t.left(10), Qt::ISODate);
        tm = QTime::fromString(t.mid(11, 8), Qt::ISODate);
    } else if (t.size() >= 8) {
        d = QDate::fromString(t.left(10), Qt::ISODate);
    }
    if (!d.isValid() || !tm.isValid())
        return value;
    QString out;
    const QString p = pattern.toLower();
    int i = 0;
    auto run = [&](QChar c) {
        int j = i;
        while (j < p.size() && p[j] == c)
            ++j;
        return j - i;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    while (i < p.size()) {
        const QChar c = p[i];
        const int n = run(c);
        if (c == QLatin1Char('y')) {
            out += n >= 4 ? QString::number(d.year()).rightJustified(4, QLatin1Char('0')) : two(d.year() % 100);
        } else if (c == QLatin1Char('m')) {
            out += n >= 2 ? two(d.month()) : QString::number(d.month());
        } else if (c == QLatin1Char('d')) {
            out += n >= 2 ? two(d.day()) : QString::number(d.day());
        } else if (c == QLatin1Char('h')) {
            out += n >= 2 ? two(tm.hour()) : QString::number(tm.hour());
        } else if (c == QLatin1Char('n')) {
            out += n >= 2 ? two(tm.minute()) : QString::number(tm.minute());
        } else if (c == QLatin1Char('s')) {
            out += n >= 2 ? two(tm.second()) : QString::number(tm.second());
        } else {
            out += pattern.mid(i, n);
        }
        i += n;
    }
    return out;
}

void registerJetFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "mid", 2, flags, nullptr, fnMid, nullptr, nullptr);
    sqlite3_create_function(db, "mid", 3, flags, nullptr, fnMid, nullptr, nullptr);
    sqlite3_create_function(db, "len", 1, flags, nullptr, fnLen, nullptr, nullptr);
    sqlite3_create_function(db, "format", 2, flags, nullptr, fnFormat, nullptr, nullptr);
    sqlite3_create_function(db, "jet_add", 2, flags, nullptr, fnAdd, nullptr, nullptr);
}
