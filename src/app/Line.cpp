#include "Line.h"

#include "widgets/Twips.h"

#include <QPainter>

Line::Line(QWidget *parent, QColor color) : QWidget(parent), m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    apply();
}

void Line::setX1(double twips)
{
    m_x1 = twips;
    apply();
}
void Line::setY1(double twips)
{
    m_y1 = twips;
    apply();
}
void Line::setX2(double twips)
{
    m_x2 = twips;
    apply();
}
void Line::setY2(double twips)
{
    m_y2 = twips;
    apply();
}

void Line::setPoints(double x1, double y1, double x2, double y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    apply();
}

void Line::setBorderColor(const QColor &color)
{
    m_color = color;
    update();
}

QPoint Line::pixel(double x, double y) const { return {Twips::toPixelsX(this, x), Twips::toPixelsY(this, y)}; }

void Line::apply()
{
    const QPoint a = pixel(m_x1, m_y1), b = pixel(m_x2, m_y2);
    setGeometry(QRect(a, b).normalized()); // inclusive corners: one pixel of thickness
    update();
}

void Line::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(m_color, 1));
    const QPoint origin = geometry().topLeft();
    p.drawLine(pixel(m_x1, m_y1) - origin, pixel(m_x2, m_y2) - origin);
}
