#pragma once
// The splash window shown while the main window loads.
#include <QWidget>

class QLabel;

class FrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit FrmSplash(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_product = nullptr;
    QLabel *m_version = nullptr;
};
