#pragma once
// The photo tab: shows the person's photo, takes a new one from a JPEG or PNG file (cut to a
// portrait of 358 × 441 pixels) or removes it. Changes wait until the person is saved.
#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;

inline constexpr QSize kPortraitSize{358, 441};

// Scales the picture to cover the portrait and cuts away what stands out, keeping the middle.
// Transparent parts become white, since JPEG has no transparency.
QImage PortraitOf(const QImage &picture);

class PhotoPage : public QWidget {
    Q_OBJECT
public:
    // `file` is the photo's path: PhotoPath/A00.jpg.
    explicit PhotoPage(const QString &file, QWidget *parent = nullptr);

    bool isModified() const { return m_change != Change::None; }
    // Asks for a picture file and shows it; false when the user cancelled or the file is no picture.
    bool choosePhoto();
    void removePhoto();

    // Saving in two steps around the database transaction: prepare() writes a new photo beside the
    // old one, commit() puts it in place (or removes the photo), discard() throws the prepared file away.
    bool prepare(QString &error);
    bool commit(QString &error);
    void discard();

signals:
    void edited();

private:
    enum class Change { None, Replace, Remove };
    QString pendingFile() const;
    void show(const QImage &image);

    QString m_file;
    QImage m_new;
    Change m_change = Change::None;
    QLabel *m_picture;
    QPushButton *m_remove;
};
