#include "printing/clsPrintGoOn.h"

#include "app/WidgetRoutines.h"

#include <QLabel>
#include <QPushButton>

dlgPrintGoOn::dlgPrintGoOn(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_lblTitle(new QLabel(this))
{
    setObjectName(QStringLiteral("dlgPrintGoOn"));
    setFixedSize(TwipsToPixelsX(5340), TwipsToPixelsY(1530));
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setText(QStringLiteral("是否继续浏览下一人或下一页？"));
    m_lblTitle->setGeometry(TwipsToPixelsX(240), TwipsToPixelsY(180), TwipsToPixelsX(4860), TwipsToPixelsY(420));
    auto *ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    ok->setGeometry(TwipsToPixelsX(1320), TwipsToPixelsY(900), TwipsToPixelsX(1215), TwipsToPixelsY(375));
    auto *cancel = new QPushButton(QStringLiteral("放弃(&N)"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setGeometry(TwipsToPixelsX(2805), TwipsToPixelsY(900), TwipsToPixelsX(1215), TwipsToPixelsY(375));
    connect(ok, &QPushButton::clicked, this, [this] {
        blnOkOrCancel = true;
        accept();
    });
    // Escape, like the cancel button, answers "stop".
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] { blnOkOrCancel = false; });
}

void dlgPrintGoOn::showEvent(QShowEvent *event)
{
    if (!strTitle.isEmpty())
        m_lblTitle->setText(strTitle);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

bool clsPrintGoOn::blnGoOn(QWidget *owner) const
{
    dlgPrintGoOn dialog(owner);
    dialog.strTitle = ClsTitle;
    ExecModal(dialog);
    return dialog.blnOkOrCancel;
}
