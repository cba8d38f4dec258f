#include "widgets/CenterForm.h"

#include "errors/BSErrorHandling.h"

#include <QScreen>
#include <QWidget>

void BS_gCenterForm(QWidget *window)
{
    if (!window)
        return;
    const Qt::WindowStates st = window->windowState();
    if (st & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    QScreen *screen = window->screen();
    if (!screen)
        return;
    // Twips are pixels scaled by the screen's logical DPI: 1440 twips an inch.
    const double twipsPerPixelX = 1440.0 / screen->logicalDotsPerInchX();
    const double twipsPerPixelY = 1440.0 / screen->logicalDotsPerInchY();
    const QRect screenRect = screen->geometry();
    const QSize frame = window->frameGeometry().size();
    const TwipsPoint p =
        BS_gCenterPositionTwips(screenRect.width() * twipsPerPixelX, screenRect.height() * twipsPerPixelY,
                                frame.width() * twipsPerPixelX, frame.height() * twipsPerPixelY);
    window->move(screenRect.x() + qRound(p.left / twipsPerPixelX), screenRect.y() + qRound(p.top / twipsPerPixelY));
}
