#pragma once

#include <QColor>
#include <QWidget>

// A line control: two end points in twips in its container, one pixel wide, in one colour. The
// widget covers just the line's bounding box and lets the mouse through.
class Line : public QWidget {
    Q_OBJECT
public:
    explicit Line(QWidget *parent = nullptr, QColor color = Qt::black);

    double X1() const { return m_x1; }
    double Y1() const { return m_y1; }
    double X2() const { return m_x2; }
    double Y2() const { return m_y2; }
    void setX1(double twips);
    void setY1(double twips);
    void setX2(double twips);
    void setY2(double twips);
    void setPoints(double x1, double y1, double x2, double y2);

    QColor BorderColor() const { return m_color; }
    void setBorderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();
    QPoint pixel(double x, double y) const;

    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    QColor m_color;
};
