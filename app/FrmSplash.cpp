#include "app/FrmSplash.h"

#include "app/MainModule.h"
#include "app/WidgetRoutines.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {
QLabel *makeLabel(QWidget *parent, const char *name, double points, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("楷体_GB2312"));
    font.setPointSizeF(points);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    label->setPalette(pal);
    return label;
}
} // namespace

FrmSplash::FrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    QApplication::setApplicationName(QString::fromLatin1(kProductName));
    setFixedSize(TwipsToPixelsX(9585), TwipsToPixelsY(4980));

    m_product = makeLabel(this, "lblProductName", 26.25, QString::fromLatin1(kProductName));
    m_version = makeLabel(this, "lblVersion", 15, QStringLiteral("版本：") + gstrVersion);
    auto *maker = new QLabel(QStringLiteral("专家信息采集与报送系统"), this);
    maker->setObjectName(QStringLiteral("lblCompany"));
    maker->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(2);
    layout->addWidget(m_product);
    layout->addWidget(m_version);
    layout->addStretch(3);
    layout->addWidget(maker);
    layout->addSpacing(12);

    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    // A window that asks something of the user (the own-unit settings on a first run) must not lie
    // under the splash: the splash steps aside as soon as another window takes the focus.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (focus && focus != windowHandle())
            hide();
    });
}

void FrmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(0xE8, 0xF0, 0xFA));
    g.setColorAt(1, QColor(0xA8, 0xC4, 0xE6));
    p.fillRect(rect(), g);
    p.setPen(QPen(QColor(0, 0, 0x80), 2));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
