#include "editor/PhotoPage.h"

#include "app/MessageBox.h"
#include "app/SharedRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {
const QString kTitle = QStringLiteral("照片");
constexpr int kJpegQuality = 90;
} // namespace

QImage PortraitOf(const QImage &picture)
{
    const QImage scaled = picture.scaled(kPortraitSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage portrait(kPortraitSize, QImage::Format_RGB32);
    portrait.fill(Qt::white);
    QPainter painter(&portrait);
    const QPoint offset((scaled.width() - kPortraitSize.width()) / 2, (scaled.height() - kPortraitSize.height()) / 2);
    painter.drawImage(QPoint(0, 0), scaled, QRect(offset, kPortraitSize));
    return portrait;
}

PhotoPage::PhotoPage(const QString &file, QWidget *parent)
    : QWidget(parent), m_file(file), m_picture(new QLabel(this)), m_remove(new QPushButton(QStringLiteral("删除照片(&R)"), this))
{
    m_picture->setObjectName(QStringLiteral("imgPhoto"));
    m_picture->setFixedSize(kPortraitSize + QSize(4, 4));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::Box);
    auto *choose = new QPushButton(QStringLiteral("选择照片(&P)…"), this);
    choose->setObjectName(QStringLiteral("cmdPhoto"));
    m_remove->setObjectName(QStringLiteral("cmdDelPhoto"));
    connect(choose, &QPushButton::clicked, this, &PhotoPage::choosePhoto);
    connect(m_remove, &QPushButton::clicked, this, &PhotoPage::removePhoto);
    auto *hint = new QLabel(QStringLiteral("可选择 JPEG 或 PNG 图片，保存时裁成 358 × 441 像素的竖幅照片。"), this);
    hint->setWordWrap(true);
    hint->setMaximumWidth(220);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(choose);
    buttons->addWidget(m_remove);
    buttons->addWidget(hint);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_picture, 0, Qt::AlignTop);
    layout->addLayout(buttons);
    layout->addStretch(1);
    show(QImage(m_file));
}

void PhotoPage::show(const QImage &image)
{
    if (image.isNull()) {
        m_picture->setPixmap(QPixmap());
        m_picture->setText(QStringLiteral("无照片"));
    } else {
        m_picture->setPixmap(QPixmap::fromImage(image.scaled(kPortraitSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    m_remove->setEnabled(!image.isNull());
}

bool PhotoPage::choosePhoto()
{
    const QString path = ChooseFile({FileDialogRequest::Open, QStringLiteral("选择照片"), GetMyDocumentsPath(),
                                     QStringLiteral("照片 (*.jpg *.jpeg *.png)")});
    if (path.isEmpty())
        return false;
    QImageReader reader(path);
    reader.setAutoTransform(true);  // photos from cameras carry their orientation
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png") {
        MsgBox(QStringLiteral("%1 不是 JPEG 或 PNG 格式的图片。").arg(QDir::toNativeSeparators(path)), kTitle, MsgIcon::Warning);
        return false;
    }
    const QImage picture = reader.read();
    if (picture.isNull()) {
        MsgBox(QStringLiteral("不能读取图片 %1：%2").arg(QDir::toNativeSeparators(path), reader.errorString()), kTitle,
               MsgIcon::Warning);
        return false;
    }
    m_new = PortraitOf(picture);
    m_change = Change::Replace;
    show(m_new);
    emit edited();
    return true;
}

void PhotoPage::removePhoto()
{
    m_new = QImage();
    m_change = Change::Remove;
    show(QImage());
    emit edited();
}

QString PhotoPage::pendingFile() const
{
    return m_file + QStringLiteral(".new");
}

bool PhotoPage::prepare(QString &error)
{
    if (m_change != Change::Replace)
        return true;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    if (!m_new.save(pendingFile(), "JPEG", kJpegQuality)) {
        error = QStringLiteral("不能写入照片文件 %1。").arg(QDir::toNativeSeparators(pendingFile()));
        QFile::remove(pendingFile());
        return false;
    }
    return true;
}

bool PhotoPage::commit(QString &error)
{
    const Change change = std::exchange(m_change, Change::None);
    if (change == Change::Replace) {
        const QString failure = RenameReplacing(pendingFile(), m_file);
        if (!failure.isEmpty()) {
            error = QStringLiteral("不能写入照片文件 %1：%2").arg(QDir::toNativeSeparators(m_file), failure);
            discard();
            return false;
        }
    } else if (change == Change::Remove && QFileInfo::exists(m_file)) {
        QFile old(m_file);
        old.setPermissions(old.permissions() | QFileDevice::WriteOwner);  // a read-only photo goes too
        if (!old.remove()) {
            error = QStringLiteral("不能删除照片文件 %1：%2").arg(QDir::toNativeSeparators(m_file), old.errorString());
            return false;
        }
    }
    return true;
}

void PhotoPage::discard()
{
    QFile::remove(pendingFile());
}
