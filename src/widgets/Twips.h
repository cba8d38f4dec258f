#pragma once

#include <QWidget>
#include <cmath>

// The suite's controls are placed and sized in twips (1/1440 inch). On screen they become
// pixels by the logical DPI of the screen the widget is on.
namespace Twips {

constexpr double PerInch = 1440.0;

inline int toPixels(double twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / PerInch)); }

inline double fromPixels(int pixels, double dpi) { return pixels * PerInch / dpi; }

inline double dpiX(const QWidget *w) { return w->logicalDpiX(); }
inline double dpiY(const QWidget *w) { return w->logicalDpiY(); }

inline int toPixelsX(const QWidget *w, double twips) { return toPixels(twips, dpiX(w)); }
inline int toPixelsY(const QWidget *w, double twips) { return toPixels(twips, dpiY(w)); }

} // namespace Twips
