#pragma once
// A page design of the report engine: named labels, ruled lines and one image, placed in twips
// on the detail section of a landscape A4 page, with the page number of the page footer.
// The page routines fill the design by name (Caption, Visible, Top); ReportRender.h draws it.
#include <QImage>
#include <QList>
#include <QString>
#include <Qt>

struct ReportFont {
    QString family = QStringLiteral("宋体");
    double points = 10.5;
    bool bold = false;
};

struct ReportControl {
    enum Kind { Label, Line, Image };
    Kind kind = Label;
    QString name;
    QString caption;
    ReportFont font;
    // Labels and images: position and size. Lines: from (left, top) to (left + width, top + height).
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    bool visible = true;
    QImage picture;
};

class ReportDesign {
public:
    ReportDesign() = default;
    ReportDesign(QString name, double detailHeight, QString footer = QString())
        : m_name(std::move(name)), m_detailHeight(detailHeight), m_footer(std::move(footer)) {}

    QString name() const { return m_name; }
    double detailHeight() const { return m_detailHeight; }
    // The page footer's page number, "" for none.
    QString footer() const { return m_footer; }

    ReportControl &add(const ReportControl &control);
    ReportControl &addLabel(const QString &name, const QString &caption, double left, double top, double width,
                            double height, const ReportFont &font = {});
    ReportControl &addLine(double x1, double y1, double x2, double y2, const QString &name = QString());
    ReportControl &addImage(const QString &name, double left, double top, double width, double height);

    const QList<ReportControl> &controls() const { return m_controls; }
    bool contains(const QString &name) const { return find(name) != nullptr; }
    // A control by name without regard to case; raises std::out_of_range when the design has none.
    ReportControl &control(const QString &name);
    const ReportControl &control(const QString &name) const;

    void setCaption(const QString &name, const QString &text) { control(name).caption = text; }
    QString caption(const QString &name) const { return control(name).caption; }
    void setVisible(const QString &name, bool visible) { control(name).visible = visible; }
    bool isVisible(const QString &name) const { return control(name).visible; }
    void setTop(const QString &name, double top) { control(name).top = top; }
    double top(const QString &name) const { return control(name).top; }
    // Loads the picture of an image control from a file; false when the file is no image.
    bool setPicture(const QString &name, const QString &path);

private:
    const ReportControl *find(const QString &name) const;

    QString m_name;
    double m_detailHeight = 0;
    QString m_footer;
    QList<ReportControl> m_controls;
};
