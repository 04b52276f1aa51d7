#pragma once
// Checks of one code table before make-database writes it into Dravik.mdb.

#include <QList>
#include <QString>
#include <QStringList>

struct CodeRow {
    QString cod;   // DmCod
    QString cpt;   // DmCpt
    bool attr = true; // DmAttr: the code may be chosen
    QString hnd;   // DmHnd: pinyin initials of the caption
};

// Returns one message per fault, each naming the table and the row (by its code, or by its
// position when the code itself is empty); an empty list means the table may be built.
// bits are the total code lengths of the levels, top level first (s_CodeLevDefine.Bit).
// Faults: no rows at all; no levels, or levels that are not strictly ascending positive
// lengths; an empty code; a code whose length matches no level; a code whose parent (the
// code cut to the length of the level above) is not in the table; a code that repeats;
// an empty caption.
QStringList checkCodeTable(const QString &table, const QList<int> &bits, const QList<CodeRow> &rows);
