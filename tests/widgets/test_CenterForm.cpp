#include "errors/BSErrorHandling.h"
#include "widgets/CenterForm.h"

#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

TEST(CenterForm, CenterFormMovesANormalWindowByTwips)
{
    QWidget w;
    w.resize(301, 207);
    w.show();
    QScreen *screen = w.screen();
    ASSERT_NE(screen, nullptr);
    const double tx = 1440.0 / screen->logicalDotsPerInchX();
    const double ty = 1440.0 / screen->logicalDotsPerInchY();
    const QRect s = screen->geometry();
    const QSize f = w.frameGeometry().size();
    const TwipsPoint t = BS_gCenterPositionTwips(s.width() * tx, s.height() * ty, f.width() * tx, f.height() * ty);
    BS_gCenterForm(&w);
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(s.x() + qRound(t.left / tx), s.y() + qRound(t.top / ty)));
    EXPECT_EQ(w.size(), QSize(301, 207)) << "the size stays";
    EXPECT_NEAR(w.frameGeometry().center().x(), s.center().x(), 1);
}

TEST(CenterForm, CenterFormLeavesMinimisedAndMaximisedWindowsAlone)
{
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        QWidget w;
        w.resize(200, 100);
        w.move(7, 9);
        w.setWindowState(state);
        w.show();
        const QPoint before = w.pos();
        BS_gCenterForm(&w);
        EXPECT_EQ(w.pos(), before) << "state " << int(state);
    }
}
