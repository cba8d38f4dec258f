#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Where the program's other windows open (dialogs, message boxes, the protocol viewer, the order
// card, the lookup list, Qt's file and print dialogs): centred on the main window, and inside the
// available area of its screen at every scale. A window larger than that area is made smaller
// (its minimum size too, so the area wins); one that would stick out is moved in.
//
// install() puts an application-wide filter in place that does this when a window is shown for
// the first time; popups, tool tips and the main window itself are left alone.
namespace ChildWindowPlacement {

// The room the window manager's frame takes around a window that is not shown yet (its real
// frame is known only afterwards): a border on each side and a title bar, which grows with the
// font (that is, with the scale).
QMargins assumedFrame(int fontHeight);

// The geometry (without frame) for a window that wants `wanted` and may not be smaller than
// `minimum`, centred on `owner` (a frame geometry; an empty one: the area's centre), inside
// `available` with `frame` around it.
QRect geometry(const QRect &owner, QSize wanted, QSize minimum, const QRect &available, const QMargins &frame);

// Places `window` as above: on its owner (the window of its parent, else the main window) and
// inside the available area of the owner's screen.
void place(QWidget *window);

// The filter for the whole application (main, the headless driver and the tests call it once).
void install();

} // namespace ChildWindowPlacement
