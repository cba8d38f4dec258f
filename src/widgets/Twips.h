#pragma once

#include <QWidget>
#include <cmath>

// The suite's controls are placed and sized in twips (1/1440 inch). On screen they become
// pixels by the logical DPI of the screen the widget is on.
namespace Twips {

constexpr double PerInch = 1440.0;

inline int toPixels(double twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / PerInch)); }

inline double fromPixels(int pixels, double dpi) { return pixels * PerInch / dpi; }

// A factor on every conversion, for a window that would not fit on the screen at its design
// size even at its smallest: it is drawn smaller as a whole (see
// frmKanzleiumstellung::fitToScreen). 1 unless the program sets it.
inline double &zoomFactor()
{
    static double zoom = 1.0;
    return zoom;
}
inline double zoom() { return zoomFactor(); }
inline void setZoom(double factor) { zoomFactor() = factor > 0 ? factor : 1.0; }

inline double dpiX(const QWidget *w) { return w->logicalDpiX() * zoom(); }
inline double dpiY(const QWidget *w) { return w->logicalDpiY() * zoom(); }

inline int toPixelsX(const QWidget *w, double twips) { return toPixels(twips, dpiX(w)); }
inline int toPixelsY(const QWidget *w, double twips) { return toPixels(twips, dpiY(w)); }

} // namespace Twips
