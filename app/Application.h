#pragma once
// The application object: a failure that escapes a window's handler is shown to the user and the
// command is abandoned, instead of ending the program. Qt's own texts (file dialogs, standard
// buttons, the context menus of text boxes) are in Chinese, and F1 opens the help.
#include <QApplication>

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Loads Qt's Chinese translations from Qt's translations folder; false when they are not installed
// (the texts of Qt's own dialogs then stay English).
bool InstallChineseTranslations(QCoreApplication &app);
