#include "TwipsGeometry.h"

#include "errors/VbError.h"
#include "widgets/Twips.h"

#include <QVariant>

namespace {
const char *const LeftProp = "vkTwipsLeft";
const char *const TopProp = "vkTwipsTop";
const char *const WidthProp = "vkTwipsWidth";
const char *const HeightProp = "vkTwipsHeight";

[[noreturn]] void refuse(const QWidget *w, const char *what, double twips)
{
    throw VbError(TwipsGeometry::InvalidPropertyValue,
                  QStringLiteral("Ungültiger Eigenschaftswert: %1 = %2 für %3")
                      .arg(QLatin1String(what))
                      .arg(twips)
                      .arg(w->objectName()),
                  QStringLiteral("TwipsGeometry"));
}
} // namespace

double TwipsGeometry::value(const QWidget *w, const char *name, int index)
{
    const QVariant v = w->property(name);
    if (v.isValid())
        return v.toDouble();
    // Not set yet: what the widget shows.
    const QRect g = w->geometry();
    switch (index) {
    case 0: return Twips::fromPixels(g.x(), Twips::dpiX(w));
    case 1: return Twips::fromPixels(g.y(), Twips::dpiY(w));
    case 2: return Twips::fromPixels(g.width(), Twips::dpiX(w));
    default: return Twips::fromPixels(g.height(), Twips::dpiY(w));
    }
}

double TwipsGeometry::Left(const QWidget *w) { return value(w, LeftProp, 0); }
double TwipsGeometry::Top(const QWidget *w) { return value(w, TopProp, 1); }
double TwipsGeometry::Width(const QWidget *w) { return value(w, WidthProp, 2); }
double TwipsGeometry::Height(const QWidget *w) { return value(w, HeightProp, 3); }

void TwipsGeometry::set(QWidget *w, const char *name, double twips)
{
    // Keep the other three as they are now before the first one is stored.
    const double l = Left(w), t = Top(w), wd = Width(w), h = Height(w);
    w->setProperty(LeftProp, l);
    w->setProperty(TopProp, t);
    w->setProperty(WidthProp, wd);
    w->setProperty(HeightProp, h);
    w->setProperty(name, twips);
    apply(w);
}

void TwipsGeometry::setLeft(QWidget *w, double twips) { set(w, LeftProp, twips); }
void TwipsGeometry::setTop(QWidget *w, double twips) { set(w, TopProp, twips); }

void TwipsGeometry::setWidth(QWidget *w, double twips)
{
    if (twips < 0)
        refuse(w, "Width", twips);
    set(w, WidthProp, twips);
}

void TwipsGeometry::setHeight(QWidget *w, double twips)
{
    if (twips < 0)
        refuse(w, "Height", twips);
    set(w, HeightProp, twips);
}

void TwipsGeometry::place(QWidget *w, double left, double top, double width, double height)
{
    if (width < 0)
        refuse(w, "Width", width);
    if (height < 0)
        refuse(w, "Height", height);
    w->setProperty(LeftProp, left);
    w->setProperty(TopProp, top);
    w->setProperty(WidthProp, width);
    w->setProperty(HeightProp, height);
    apply(w);
}

QRect TwipsGeometry::toPixels(double left, double top, double width, double height, double dpiX, double dpiY)
{
    const int x = Twips::toPixels(left, dpiX);
    const int y = Twips::toPixels(top, dpiY);
    const int r = Twips::toPixels(left + width, dpiX);
    const int b = Twips::toPixels(top + height, dpiY);
    return QRect(x, y, qMax(0, r - x), qMax(0, b - y));
}

void TwipsGeometry::apply(QWidget *w)
{
    w->setGeometry(toPixels(Left(w), Top(w), Width(w), Height(w), Twips::dpiX(w), Twips::dpiY(w)));
}
