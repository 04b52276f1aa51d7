#pragma once
// The person editor: edits one expert's whole record. The person window prepares its inputs,
// runs it and reloads its list afterwards.
//
// EditMode 0 creates the person with the given PersonID (A00) when the user saves; closing without
// saving creates nothing. EditMode 3 edits the existing person with that A00. Writes go through the
// given connection, so they are visible as soon as run() returns. The photo is kept as
// PhotoPath + "/" + A00 + ".jpg".
#include <QString>

#include <functional>
#include <memory>

class Connection;

class PersonEditor {
public:
    virtual ~PersonEditor() = default;

    void setConnection(Connection *connection) { m_connection = connection; }
    void setEditMode(int mode) { m_editMode = mode; }
    void setEdition(int edition) { m_edition = edition; }
    void setPhotoPath(const QString &path) { m_photoPath = path; }
    void setPersonID(const QString &id) { m_personId = id; }
    // The unit (DmCod) a new person starts with; "" leaves it empty.
    void setUnitCode(const QString &code) { m_unitCode = code; }

    // Shows the editor modally; returns when the user has closed it.
    virtual int run() = 0;

protected:
    Connection *m_connection = nullptr;
    int m_editMode = 0;
    int m_edition = 1;
    QString m_photoPath;
    QString m_personId;
    QString m_unitCode;
};

using PersonEditorFactory = std::function<std::unique_ptr<PersonEditor>()>;

// The editor the program runs. Tests may install their own factory; an empty one restores the real editor.
std::unique_ptr<PersonEditor> CreatePersonEditor();
void setPersonEditorFactory(PersonEditorFactory factory);
