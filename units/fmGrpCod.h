#pragma once
// The code picker ("代码帮助窗口"): pick one value of a coded field from a code table, by
// browsing the code tree level by level or by typing letters of the caption or its pinyin
// abbreviation. The caller sets the public variables, calls exec(), then reads them back.
#include <QDialog>

class Connection;

class fmGrpCod : public QDialog {
    Q_OBJECT
public:
    explicit fmGrpCod(Connection &db, QWidget *parent = nullptr);
    ~fmGrpCod() override;

    QString l_sDmGrp;       // the code table, which is also its code group
    QString l_SeachText;    // text to look up at once; "" opens on the tree
    bool l_IsCancel = true; // false after 确定 or 清空
    QString l_GrpCod;       // the chosen code; "" after 清空; unchanged after 取消
    QString l_GrpCpt;       // the chosen caption

    // Loads title, levels and tree from the database, then runs modally.
    int exec() override;
};
