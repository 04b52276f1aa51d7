#pragma once
// The code picker ("代码帮助窗口"): pick one value of a coded field from a code table, by
// browsing the code tree level by level or by typing letters of the caption or its pinyin
// abbreviation. The caller sets the public variables, calls exec(), then reads them back.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>

class Connection;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class fmGrpCod : public QDialog {
    Q_OBJECT
public:
    explicit fmGrpCod(Connection &db, QWidget *parent = nullptr);
    ~fmGrpCod() override;

    // "bj" -> "%b%j%": every caption or abbreviation holding the typed characters in that order.
    static QString lookupPattern(const QString &typed);

    QString l_sDmGrp;       // the code table, which is also its code group
    QString l_SeachText;    // text to look up at once; "" opens on the tree
    bool l_IsCancel = true; // false after 确定 or 清空
    QString l_GrpCod;       // the chosen code; "" after 清空; unchanged after 取消
    QString l_GrpCpt;       // the chosen caption

    // Loads title, levels and tree from the database, then runs modally.
    int exec() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void loadCodes();
    void loadTitle();
    void loadLevelWidths();
    bool buildTreeLevel(int level);
    QTreeWidgetItem *addCodeNode(QTreeWidgetItem *parent, const QString &code, const QString &caption, bool selectable);
    void runLookup();
    void showPinyinTip(const QPoint &viewportPos);
    void choose();
    void clearChoice();

    Connection &m_db;
    QTabWidget *m_tabs = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLineEdit *m_txtDm = nullptr;
    QListWidget *m_lstDmCpt = nullptr;
    QListWidget *m_lstDmCod = nullptr;  // hidden: the code of each row of m_lstDmCpt
    QLabel *m_lblNoMatch = nullptr;     // "无匹配的代码" after a lookup that found nothing
    QPushButton *m_cmdDel = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;

    QList<int> m_levelWidths;
    QStringList m_pinyin;                        // abbreviation of each row of m_lstDmCpt
    QHash<QString, QTreeWidgetItem *> m_nodes;   // node key "G" + code -> node
};
