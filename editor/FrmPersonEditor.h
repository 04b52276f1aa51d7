#pragma once
// The person editor's window: one expert's whole record on tabs, checked and saved in one go.
#include "editor/EditorFields.h"
#include "editor/PersonData.h"
#include "editor/PersonEditor.h"

#include <QDialog>

class PhotoPage;
class QTabWidget;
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
    // Reads the person; tells the user and returns false when it cannot be edited.
    bool load();
    // Checks the record and writes it; true when it was saved.
    bool save();
    bool isModified() const;

    RecordForm *basicForm() const { return m_basic; }
    RecordForm *contactForm() const { return m_contact; }
    PhotoPage *photoPage() const { return m_photo; }
    SetGrid *setGrid(const QString &set) const;
    QTabWidget *tabs() const { return m_tabs; }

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
    bool checkContact();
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
    QTabWidget *m_tabs = nullptr;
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
