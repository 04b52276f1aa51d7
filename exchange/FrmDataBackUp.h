#pragma once
// The backup and restore dialog ("数据备份与数据恢复"): one half writes a backup of the database
// and its photos, the other puts a backup back. The caller leaves one half usable.
#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

class FrmDataBackUp : public QDialog {
    Q_OBJECT
public:
    explicit FrmDataBackUp(QWidget *parent = nullptr);

    // Leaves only the backup half (true) or only the restore half (false) usable.
    void useHalf(bool backup);

    // True when the backup at `path` comes from the unit edition (its B01 holds a row); empty
    // when the file is missing or cannot be read, after telling the user.
    static std::optional<bool> CheckBackupEdition(const QString &path);

signals:
    // A restore succeeded: the program must end at once and be started again.
    void programEndRequested();

private:
    void showSaveDialog();
    void showOpenDialog();
    void startBackup();
    void startRestore();
    bool restoreAllowed(const QString &path);
    bool editionMatches(const QString &path);

    QLineEdit *txtBackUpPath = nullptr;
    QPushButton *cmdShowOpen = nullptr;
    QPushButton *cmdBackUp = nullptr;
    QLineEdit *txtResumePath = nullptr;
    QPushButton *cmdRShowOpen = nullptr;
    QPushButton *cmdResume = nullptr;
};
