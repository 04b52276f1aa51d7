#pragma once
// The person editor's window: one expert's whole record, checked and saved in one go. A list on the
// left names every page (基本情况, 通讯信息, 照片 and each information set with its row count).
#include "editor/EditorFields.h"
#include "editor/PersonChecks.h"
#include "editor/PersonData.h"
#include "editor/PersonEditor.h"

#include <QDialog>
#include <QSet>

class PhotoPage;
class QLabel;
class QListWidget;
class QStackedWidget;
class RecordForm;
class SetGrid;

class FrmPersonEditor : public QDialog {
    Q_OBJECT
public:
    // mode 0 adds the person `personId` when saved, 3 edits the stored person.
    FrmPersonEditor(Connection &db, int mode, const QString &personId, const QString &photoPath,
                    QWidget *parent = nullptr);
    ~FrmPersonEditor() override;

    // The unit a new person starts with (DmCod); set before load().
    void setNewPersonUnit(const QString &code) { m_newPersonUnit = code; }
    // Reads the person and puts the focus in 姓名; tells the user and returns false when it cannot be edited.
    bool load();
    // Checks the record and writes it; true when it was saved.
    bool save();
    bool isModified() const;

    RecordForm *basicForm() const { return m_basic; }
    RecordForm *contactForm() const { return m_contact; }
    PhotoPage *photoPage() const { return m_photo; }
    SetGrid *setGrid(const QString &set) const;
    QListWidget *navigation() const { return m_nav; }
    QStackedWidget *pages() const { return m_pages; }
    // The note beside the buttons: what the last save did.
    QLabel *statusNote() const { return m_note; }
    // Shows the next (+1) or previous (-1) page and puts the focus into it.
    void movePage(int by);
    // True when the record has what the report (数据上报) requires: a row of 专家类别信息.
    bool isReportable() const;

    // Closes; with unsaved changes asks first whether to save, discard or go back.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void showPerson(const PersonData &data);
    void updateCaption();
    void basicEdited();
    bool validate();
    bool checkIdCard();
    bool confirmIdCardKind(const IdCardInfo &card);
    bool checkCardAgainstRecord(const IdCardInfo &card);
    bool checkContact();
    bool checkPlausibleDates();
    bool confirmOdd(const QString &message);
    void focusProblem(const QString &table, int row, const QString &column);
    void addPage(QWidget *page, const QString &caption);
    void updateSetEntry(SetGrid *grid);
    void showNote(const QString &text, bool warning);
    bool confirmNoDuplicate();
    bool write();
    void markSaved();

    EditorContext m_context;
    QString m_personId;
    QString m_photoPath;
    bool m_isNew;
    QString m_newPersonUnit;
    RowValues m_savedKey;          // name, sex and birth date as last read or saved
    QString m_shownName;           // the name in the caption and behind the initials
    bool m_initialsTyped = false;  // the user wrote A0102: the name no longer fills it
    QSet<QString> m_keptOdd;       // warnings the clerk answered with 是: not asked again in this window
    QListWidget *m_nav = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_note = nullptr;
    RecordForm *m_basic = nullptr;
    RecordForm *m_contact = nullptr;
    PhotoPage *m_photo = nullptr;
    QList<SetGrid *> m_sets;
};

// The component the person window runs.
class PersonEditorWindow : public PersonEditor {
public:
    int run() override;
};
