#pragma once
// The value of one coded field: the code table it takes its values from, the chosen code and
// its caption, and the descriptive attributes of the field.
#include <QString>
#include <QVariant>

class cFieldItem {
public:
    QString CodeTable;  // the code group handed to the code picker
    QVariant Dmcod;     // the chosen code; empty when none
    QString Dmcpt;      // the chosen code's caption

    QString FldExplain;
    QString FldOrder;
    QString Check;
    QString Style;
    QString FieldLength;
    QString FieldType;
    QString ItemDesc;
    QString ItemName;
    QString TblName;
    qint16 FldWidth = 0;
    qint16 IsNUll = 0;
};
