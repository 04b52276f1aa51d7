#pragma once
// The person maintenance window ("人员维护"): the tree of recommending units on the left, the
// persons of the selected unit on the right, a cool bar with the unit and person choosers and
// the record and list tool bars, and a pop-up menu to view or delete a unit.
#include "app/ChildWindow.h"
#include "data/Database.h"
#include "persons/clsFillDataToListView.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QMenuBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class ReportListView;

// One level of a code class: level number and code length, both as text.
using CodeLevel = QPair<QString, QString>;

class frmPersonWh : public ChildWindow {
    Q_OBJECT
public:
    explicit frmPersonWh(QWidget *parent = nullptr);
    ~frmPersonWh() override;

    void loadWindow() override;
    bool usesPersonMenu() const override { return true; }
    void activated() override;
    bool startsMaximized() const override { return true; }

    // Rebuilds the unit tree and the unit chooser from B01, level by level.
    void FullTViewRoot();
    // The levels of a code class in order; tells the user and asks to end the program when there are none.
    QList<CodeLevel> GetCodeLevels(const QString &codeClass);
    // Reloads the person list for the selected unit, or with the given condition.
    void LoadPersonList(const QString &filter);
    // Runs the person editor for the current person and mode.
    bool RunPersonEditor();
    QString NewPersonId();
    bool PersonExists(const QString &id);
    void DeletePhotoFile(const QString &id);

    // The window's state, for the frame and for tests.
    QString currentUnitCode() const { return mstrUnitCode; }
    QString currentPersonId() const { return mstrPersonID; }
    int personKind() const { return mintPersonKind; }
    int editState() const { return mintEditState; }

signals:
    // The unit code levels are missing: the program cannot go on.
    void programEndRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCoolBar();
    void buildToolBars();
    void buildListFrame();
    void buildPopupMenu();
    void setupPersonMenuBar();
    void layoutListFrame();
    void dragSplitter(int dx);

    QTreeWidgetItem *addUnitNode(QTreeWidgetItem *parent, const QString &key, const QString &text, const QString &tag);
    void onActivated();
    void nodeClick(QTreeWidgetItem *node, bool fromMouse);
    void selectUnitNode(QTreeWidgetItem *node, bool showTag);
    void onUnitComboEnter();
    void onPersonComboEnter();
    void onPersonComboClick(int index);
    void onListItemClick(int row);
    void onListDoubleClick();
    void onRecordCommand(const QString &key);
    bool runRecordCommand(const QString &key, const QString &savedId, int savedKind);
    void restoreAfterCommand(const QString &savedId);
    QString currentPersonName() const;
    QString chosenUnitCode() const;
    void selectPersonAgain(const QString &id);
    void onListCommand(const QString &key);
    void browseUnitInfo();
    void deleteUnit();
    bool deleteUnitAllowed(const QString &code);
    void showStatus(int panel, const QString &text) const;
    void reloadWhenChanged();
    void refreshChosenUnit();
    // Runs a handler; a failure abandons it and tells the user `what` failed, the details going to the
    // log. With `what` empty the failure's own text is shown.
    void guarded(const QString &what, const std::function<void()> &handler);
    QString recordCommandFailure(const QString &key) const;

    // controls
    QFrame *m_cbList = nullptr;
    QWidget *m_unitBand = nullptr;
    QComboBox *m_cmbUnit = nullptr;
    QComboBox *m_cmbPerson = nullptr;
    QToolBar *m_tbRecordSelect = nullptr;
    QToolBar *m_tbList = nullptr;
    QFrame *m_fmList = nullptr;
    QTreeWidget *m_tree = nullptr;
    QFrame *m_pictbar = nullptr;
    ReportListView *m_lstvPerson = nullptr;
    QMenu *m_mnuDeptInfo = nullptr;
    QMenuBar *m_menuBar = nullptr;
    int m_treeWidth = 0;  // pixels; changed by dragging the splitter bar

    // unit tree
    QList<QTreeWidgetItem *> m_nodes;              // in the order added: the root, then the units
    QHash<QString, QTreeWidgetItem *> m_nodeByKey;  // "Root", "U" + DmLevCod
    QString mstrUnitLevCod;
    QString mstrUnitCode;
    QString mstrUnitName;
    int mintMouseButton = 0;
    QPoint m_lastPressPos;  // global position of the last press on the tree
    QString mstrMenuUnitCode;
    QString mstrMenuUnitName;

    // person list
    clsFillDataToListView m_fill;
    ColumnTable msColumns;
    QString mstrPersonID;
    int mintPersonKind = 0;
    int mintEditState = 5;  // the list's rows stay in its model's recordset until the next reload
    QString m_listFilter;       // the condition the list was last loaded with
    qint64 m_listChanges = -1;  // the database's change count when the list was loaded
};
