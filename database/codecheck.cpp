#include "codecheck.h"

#include <QHash>
#include <QSet>

QStringList checkCodeTable(const QString &table, const QList<int> &bits, const QList<CodeRow> &rows)
{
    QStringList errors;
    const QString prefix = QStringLiteral("code table %1").arg(table);

    if (bits.isEmpty()) {
        errors << QStringLiteral("%1: no levels defined").arg(prefix);
    } else {
        for (int i = 0; i < bits.size(); ++i) {
            if (bits[i] <= 0 || (i > 0 && bits[i] <= bits[i - 1])) {
                errors << QStringLiteral("%1: level %2 is not a positive length above the level before it")
                              .arg(prefix, QString::number(i + 1));
                break;
            }
        }
    }
    if (rows.isEmpty()) {
        errors << QStringLiteral("%1: missing or empty").arg(prefix);
        return errors;
    }

    QHash<int, int> levelOfLength;
    for (int i = 0; i < bits.size(); ++i)
        levelOfLength.insert(bits[i], i);

    QSet<QString> codes;
    codes.reserve(rows.size());
    for (const CodeRow &r : rows)
        codes.insert(r.cod);

    QSet<QString> seen;
    seen.reserve(rows.size());
    for (int n = 0; n < rows.size(); ++n) {
        const CodeRow &r = rows[n];
        if (r.cod.isEmpty()) {
            errors << QStringLiteral("%1, row %2: empty code").arg(prefix, QString::number(n + 1));
            continue;
        }
        const QString where = QStringLiteral("%1, row \"%2\"").arg(prefix, r.cod);
        if (seen.contains(r.cod))
            errors << QStringLiteral("%1: code repeats").arg(where);
        seen.insert(r.cod);
        if (r.cpt.trimmed().isEmpty())
            errors << QStringLiteral("%1: empty caption (DmCpt)").arg(where);

        const auto lev = levelOfLength.constFind(int(r.cod.size()));
        if (lev == levelOfLength.constEnd()) {
            errors << QStringLiteral("%1: length %2 matches no level").arg(where, QString::number(r.cod.size()));
        } else if (*lev > 0) {
            const QString parent = r.cod.left(bits[*lev - 1]);
            if (!codes.contains(parent))
                errors << QStringLiteral("%1: parent code \"%2\" missing").arg(where, parent);
        }
    }
    return errors;
}
