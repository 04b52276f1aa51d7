#pragma once
// The application object: a failure that escapes a window's handler is shown to the user and the
// command is abandoned, instead of ending the program.
#include <QApplication>

class Application : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
