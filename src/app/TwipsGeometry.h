#pragma once

#include <QWidget>

// A control's position and size in twips, relative to its container, kept on the control itself
// (as dynamic properties). The layout reads back exactly what it set, fractions included; the
// pixels on screen are derived from it (edges rounded, so neighbours neither gap nor overlap).
//
// As on the original platform, a negative width or height is refused: the setter raises
// VbError 380 and the control keeps its old value.
class TwipsGeometry {
public:
    static constexpr qint32 InvalidPropertyValue = 380;

    static double Left(const QWidget *w);
    static double Top(const QWidget *w);
    static double Width(const QWidget *w);
    static double Height(const QWidget *w);

    static void setLeft(QWidget *w, double twips);
    static void setTop(QWidget *w, double twips);
    static void setWidth(QWidget *w, double twips);
    static void setHeight(QWidget *w, double twips);
    static void place(QWidget *w, double left, double top, double width, double height);

    // The pixel rectangle for twips in a container at this DPI.
    static QRect toPixels(double left, double top, double width, double height, double dpiX, double dpiY);
    // Applies the twips to the widget's pixel geometry again (e.g. after a DPI change).
    static void apply(QWidget *w);

private:
    static double value(const QWidget *w, const char *name, int index);
    static void set(QWidget *w, const char *name, double twips);
};
