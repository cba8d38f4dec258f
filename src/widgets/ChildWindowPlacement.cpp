#include "widgets/ChildWindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ChildWindowPlacement {

namespace {

constexpr const char *PlacedProperty = "vkPlaced";

// The main window: the visible top-level window that no other window owns and that is no dialog.
QWidget *mainWindow(const QWidget *except)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != except && w->isVisible() && !w->parentWidget() && w->windowType() == Qt::Window
            && w->objectName() == QLatin1String("frmKanzleiumstellung"))
            return w;
    return nullptr;
}

bool placeable(const QWidget *w)
{
    if (!w->isWindow() || w->objectName() == QLatin1String("frmKanzleiumstellung"))
        return false;
    switch (w->windowType()) {
    case Qt::Dialog:
    case Qt::Sheet: return true;
    case Qt::Window:
        // A window of its own (the protocol viewer, the order card) belongs here; a window
        // without a parent that is not one of ours (a test's bare widget) does not.
        return w->parentWidget() || w->inherits("ProtocolViewer") || w->inherits("OrderCardWindow");
    default: return false; // popups, tool tips, the splash screen
    }
}

class Filter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            auto *w = static_cast<QWidget *>(object);
            if (placeable(w) && !w->property(PlacedProperty).toBool()) {
                w->setProperty(PlacedProperty, true);
                place(w);
                // A message box takes its size in its own show event, after this one: placed
                // again once it has it.
                if (w->inherits("QMessageBox"))
                    QMetaObject::invokeMethod(
                        w, [w] { place(w); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

} // namespace

QMargins assumedFrame(int fontHeight)
{
    const int border = 8;
    const int titleBar = std::max(32, 2 * fontHeight);
    return {border, titleBar, border, border};
}

QRect geometry(const QRect &owner, QSize wanted, QSize minimum, const QRect &available, const QMargins &frame)
{
    const QRect room = available.marginsRemoved(frame);
    if (room.width() <= 0 || room.height() <= 0)
        return {available.topLeft(), wanted};
    const QSize size = wanted.expandedTo(minimum).boundedTo(room.size());
    const QPoint centre = owner.isEmpty() ? available.center() : owner.center();
    // Centred with its frame, then moved inside the room.
    const int outerWidth = size.width() + frame.left() + frame.right();
    const int outerHeight = size.height() + frame.top() + frame.bottom();
    int left = centre.x() - outerWidth / 2 + frame.left();
    int top = centre.y() - outerHeight / 2 + frame.top();
    left = std::clamp(left, room.left(), room.right() + 1 - size.width());
    top = std::clamp(top, room.top(), room.bottom() + 1 - size.height());
    return {QPoint(left, top), size};
}

void place(QWidget *window)
{
    if (!window || (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        owner = mainWindow(window);
    QScreen *screen = owner ? owner->screen() : window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = assumedFrame(QFontMetrics(window->font()).height());
    // A window that is not laid out yet has not its size: its layout's wish counts then.
    QSize wanted = window->size();
    if (!window->testAttribute(Qt::WA_Resized))
        wanted = wanted.expandedTo(window->sizeHint());
    const QRect room = available.marginsRemoved(frame);
    // The area wins over a minimum larger than it.
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room.size()));
    const QRect g = geometry(owner ? owner->frameGeometry() : QRect(), wanted, window->minimumSize(), available, frame);
    window->setGeometry(g);
}

void install()
{
    static Filter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace ChildWindowPlacement
