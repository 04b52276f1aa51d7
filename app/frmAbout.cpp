#include "app/frmAbout.h"

#include "app/MainModule.h"
#include "app/MessageBox.h"
#include "data/Database.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QFileInfo>
#include <QSysInfo>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace {

// The program's emblem, drawn so that no image file has to be shipped.
QPixmap emblem(int size)
{
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1F, 0x4E, 0x9A));
    p.setPen(Qt::NoPen);
    p.drawEllipse(pix.rect().adjusted(2, 2, -2, -2));
    p.setPen(Qt::white);
    QFont f(QStringLiteral("楷体_GB2312"));
    f.setPixelSize(size / 2);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pix.rect(), Qt::AlignCenter, QStringLiteral("专"));
    return pix;
}

QFrame *etchedLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// System information programs of the usual Linux desktops, best first.
const char *const kSysInfoPrograms[] = {"hardinfo", "gnome-system-monitor", "kinfocenter", "mate-system-monitor",
                                        "xfce4-taskmanager", "lshw-gtk"};

bool startSysInfoProgram()
{
    for (const char *name : kSysInfoPrograms) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty() && QProcess::startDetached(program, {}))
            return true;
    }
    return false;
}

} // namespace

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(emblem(48));
    auto *title = new QLabel(QString::fromLatin1(kProductName), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    auto *version = new QLabel(gstrVersion, this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto *image = new QLabel(QStringLiteral("专家信息采集、维护、打印与报送"), this);
    image->setObjectName(QStringLiteral("Image2"));

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    auto *sysInfo = new QPushButton(QStringLiteral("系统信息"), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(version);
    texts->addWidget(image);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(sysInfo);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(etchedLine(this));
    layout->addLayout(buttons);
    layout->addWidget(etchedLine(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmAbout::StartSysInfo()
{
    if (!startSysInfoProgram())
        MsgBox(SystemSummary(), QStringLiteral("系统信息"), MsgIcon::Information);
    // Back from the information, Enter closes the box instead of asking for the information again.
    m_ok->setFocus(Qt::OtherFocusReason);
}

QString SystemSummary()
{
    QStringList lines{
        QStringLiteral("程序版本：%1 %2").arg(QString::fromLatin1(kProductName), gstrVersion),
        QStringLiteral("Qt 版本：%1").arg(QString::fromLatin1(qVersion())),
        QStringLiteral("SQLite 版本：%1").arg(QString::fromLatin1(sqlite3_libversion())),
        QStringLiteral("操作系统：%1").arg(QSysInfo::prettyProductName()),
    };
    if (!gcnnDatabase.isOpen()) {
        lines << QStringLiteral("数据库：没有打开");
        return lines.join(QLatin1Char('\n'));
    }
    const QFileInfo file(gcnnDatabase.path());
    lines << QStringLiteral("数据库文件：%1").arg(QDir::toNativeSeparators(file.absoluteFilePath()))
          << QStringLiteral("数据库大小：%1 KB").arg((file.size() + 1023) / 1024);
    try {
        lines << QStringLiteral("人员数：%1").arg(gcnnDatabase.openRecordset(QStringLiteral("select count(*) from A01")).value(0).toLongLong());
    } catch (const DbError &e) {
        lines << QStringLiteral("人员数：无法读取（%1）").arg(e.description());
    }
    return lines.join(QLatin1Char('\n'));
}
