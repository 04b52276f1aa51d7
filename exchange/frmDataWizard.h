#pragma once
// What the export and import wizards share: four stacked step frames with a navigation bar,
// and the person list with a check box per row, where two persons of equal name, sex and birth
// date are never ticked together.
#include "app/ChildWindow.h"
#include "app/SharedRoutines.h"
#include "app/WidgetRoutines.h"
#include "persons/clsFillDataToListView.h"

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class Recordset;

class frmDataWizard : public ChildWindow {
    Q_OBJECT
public:
    // The chosen persons' A00 values, rebuilt from the ticked rows before each use.
    Collection PersonCollection;

    // Makes step n current: frame, caption, buttons and the finish flag.
    void SetStep(int n);
    int currentStep() const { return m_step; }
    // False when another ticked row has the same name, sex and birth date as the row `key`.
    bool CheckDuplicatePerson(const QString &key, bool showMessage);

protected:
    // `captionPrefix` starts the window caption, followed by the current frame's caption;
    // `duplicateTail` ends the duplicate warning.
    frmDataWizard(const QString &captionPrefix, const QStringList &frameCaptions, const QString &duplicateTail,
                  QWidget *parent);

    // The frame of step n; the wizard fills it with its controls.
    QGroupBox *stepFrame(int n) const { return m_frames.at(n); }
    // The person list with "全部人员" and the tick count, for the wizard to place in a frame.
    QWidget *personPanel() const { return m_personPanel; }
    // Fills the list (key A00) with every row unticked; then the caller runs selectAllPersons().
    void fillPersonList(Recordset &rs);
    // The "全部人员" handler: ticks every row the duplicate rule allows, or clears every row.
    void selectAllPersons();
    void rebuildPersonCollection();
    // Runs a handler; a failure is shown under the window caption and abandons the handler.
    void guarded(const std::function<void()> &handler);

    virtual void nextStep() = 0;
    virtual void finish() = 0;

    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildPersonPanel();
    void fitNameColumn();
    QWidget *buildNavigationBar();
    void onItemChanged(QTreeWidgetItem *item);
    void setRowChecked(QTreeWidgetItem *item, bool checked);
    int tickedCount() const;
    void showTickedCount(int count);

    clsFillDataToListView m_fill;
    QString m_captionPrefix;
    QString m_duplicateTail;
    QStackedWidget *m_stack = nullptr;
    QList<QGroupBox *> m_frames;
    QList<QPushButton *> m_nav;  // cmdNav(1) to cmdNav(4) at 0 to 3
    QWidget *m_personPanel = nullptr;
    QTreeWidget *m_lvPerson = nullptr;
    QCheckBox *m_chkAllPerson = nullptr;
    QLabel *m_lblSta = nullptr;
    int m_step = 0;
    bool m_finishAllowed = false;
    bool m_suppressSelectAll = false;
    bool m_checksFromCode = false;
    ListSort m_sort;  // unsorted until the first click, which sorts ascending
    bool m_placed = false;
};
