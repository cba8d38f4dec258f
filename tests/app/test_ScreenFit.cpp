// The window on a screen smaller than its design (the test platform's screen is 800 × 600, as a
// high scaling leaves of a small one): it opens inside the available area, every control inside
// the window and clear of the others, in the program's one font.
#include "app/frmKanzleiumstellung.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ZoomReset {
    QFont font = QApplication::font();
    ~ZoomReset()
    {
        Twips::setZoom(1.0);
        QApplication::setFont(font);
    }
};

// A second instance opens offset from the first, still inside the screen.
TEST(ScreenFit, ASecondInstanceOpensOffsetFromTheFirst)
{
    ZoomReset reset;
    frmKanzleiumstellung w;
    const QRect area = w.screen()->availableGeometry();
    w.fitToScreen();
    const QPoint first = w.pos();
    w.offsetForSecondInstance();
    // Moved where the screen leaves room beside the window (a window as large as the screen stays).
    if (w.width() + 32 <= area.width() || w.height() + 32 <= area.height()) {
        EXPECT_GE(std::abs(w.pos().x() - first.x()) + std::abs(w.pos().y() - first.y()), 32);
    }
    EXPECT_TRUE(area.contains(QRect(w.pos(), w.size()))) << w.pos().x() << "," << w.pos().y();
}

TEST(ScreenFit, TheWindowOpensInsideTheScreenWithEveryControlReachable)
{
    ZoomReset reset;
    frmKanzleiumstellung w;
    const QRect area = w.screen()->availableGeometry();
    w.fitToScreen();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(area.contains(w.frameGeometry())) << area.width() << "x" << area.height();
    EXPECT_LT(Twips::zoom(), 1.0); // the design's minimum does not fit 800 pixels
    EXPECT_LE(w.minimumWidth(), area.width());
    EXPECT_LE(w.minimumHeight(), area.height());
    EXPECT_EQ(w.minimumSize(), w.size().boundedTo(w.minimumSize())); // not below it

    // Every control inside the window; the frames, the grid and the buttons clear of each other.
    const QRect inner(QPoint(0, 0), w.size());
    for (QWidget *c : w.findChildren<QWidget *>()) {
        if (!c->isVisibleTo(&w) || c->property("vkTwipsLeft").isNull())
            continue;
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        EXPECT_TRUE(inner.contains(r)) << c->objectName().toStdString();
    }
    const auto rectOf = [&](QWidget *c) { return QRect(c->mapTo(&w, QPoint(0, 0)), c->size()); };
    const QList<QWidget *> apart = {w.fraUmstellung, w.fraOptions, w.ctlBrowser, w.cmdLog, w.cmdCancel, w.cmdFertig};
    for (int i = 0; i < apart.size(); ++i)
        for (int j = i + 1; j < apart.size(); ++j)
            EXPECT_FALSE(rectOf(apart[i]).intersects(rectOf(apart[j])))
                << apart[i]->objectName().toStdString() << " / " << apart[j]->objectName().toStdString();
    EXPECT_GT(w.ctlBrowser->height(), 3 * w.fontMetrics().height());

    // The header's text stands whole on its line, also with the longest addition of the start.
    w.lblHeadlineInfo->setText(w.lblHeadlineInfo->text() + " Automatische Anpassung KORVANT Online, Kanzlei Online.");
    w.fitHeaderText();
    EXPECT_LE(QFontMetrics(w.lblHeadlineInfo->font()).horizontalAdvance(w.lblHeadlineInfo->text()),
              w.lblHeadlineInfo->width());

    // Dialogs speak in the window's font.
    QMessageBox box;
    EXPECT_EQ(box.font().pointSizeF(), w.font().pointSizeF());
    EXPECT_EQ(box.font().family(), w.font().family());

    // The user cannot make it smaller than that.
    w.resize(100, 100);
    EXPECT_GE(w.width(), w.minimumWidth());
    EXPECT_GE(w.height(), w.minimumHeight());
}

} // namespace
