#include "printing/ReportDesign.h"

#include <stdexcept>

ReportControl &ReportDesign::add(const ReportControl &control)
{
    m_controls.append(control);
    return m_controls.last();
}

ReportControl &ReportDesign::addLabel(const QString &name, const QString &caption, double left, double top,
                                      double width, double height, const ReportFont &font)
{
    ReportControl c;
    c.name = name;
    c.caption = caption;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.font = font;
    return add(c);
}

ReportControl &ReportDesign::addLine(double x1, double y1, double x2, double y2, const QString &name)
{
    ReportControl c;
    c.kind = ReportControl::Line;
    c.name = name;
    c.left = x1;
    c.top = y1;
    c.width = x2 - x1;
    c.height = y2 - y1;
    return add(c);
}

ReportControl &ReportDesign::addImage(const QString &name, double left, double top, double width, double height)
{
    ReportControl c;
    c.kind = ReportControl::Image;
    c.name = name;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return add(c);
}

const ReportControl *ReportDesign::find(const QString &name) const
{
    for (const ReportControl &c : m_controls) {
        if (!c.name.isEmpty() && c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const ReportControl &ReportDesign::control(const QString &name) const
{
    if (const ReportControl *c = find(name))
        return *c;
    throw std::out_of_range("no control " + name.toStdString() + " in " + m_name.toStdString());
}

ReportControl &ReportDesign::control(const QString &name)
{
    return const_cast<ReportControl &>(std::as_const(*this).control(name));
}

bool ReportDesign::setPicture(const QString &name, const QString &path)
{
    ReportControl &c = control(name);
    return c.picture.load(path);
}
