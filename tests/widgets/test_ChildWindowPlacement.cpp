// The program's other windows open centred on the main window and inside the available area of
// the screen, whatever the screen and the scale: one table over the real dialogs, screens and
// scales, and the real windows shown on the test platform's screen.
#include "widgets/ChildWindowPlacement.h"
#include "widgets/OrderCard.h"
#include "widgets/ProblemReportDialog.h"
#include "widgets/ProtocolViewer.h"
#include "widgets/SelectionLookupDialog.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Dialog {
    const char *name;
    std::function<QWidget *(QWidget *owner)> make;
};

const QList<Dialog> &dialogs()
{
    static const QList<Dialog> list = {
        {"Protokoll", [](QWidget *) { return new ProtocolViewer(QStringLiteral("/nicht/da.log")); }},
        {"Auftragskarte", [](QWidget *) { return new OrderCardWindow(); }},
        {"Auswahlliste",
         [](QWidget *o) {
             return new SelectionLookupDialog(o, QStringLiteral("Mandanten"), {QStringLiteral("Name")}, {}, true, {});
         }},
        {"Problembericht",
         [](QWidget *o) { return new ProblemReportDialog(5, QStringLiteral("Fehler"), QStringLiteral("Quelle"), o); }},
        {"Meldung",
         [](QWidget *o) {
             return new QMessageBox(QMessageBox::Warning, QStringLiteral("Vemo Kanzleiumstellung"),
                                    QStringLiteral("Anzeige nicht möglich."), QMessageBox::Ok, o);
         }},
        {"Dateiauswahl",
         [](QWidget *o) {
             auto *d = new QFileDialog(o, QStringLiteral("Protokoll exportieren"));
             d->setOption(QFileDialog::DontUseNativeDialog);
             return d;
         }},
    };
    return list;
}

TEST(ChildWindowPlacement, EveryDialogOpensOnTheMainWindowAndInsideTheScreenAtEveryScale)
{
    // The screens of the offices, physical pixels, and the scales Windows and Qt offer; the task
    // bar takes 48 pixels at 100 %.
    const QList<QSize> screens = {{1920, 1080}, {1366, 768}, {1280, 1024}, {2560, 1440}, {3840, 2160}};
    const QList<double> scales = {1.0, 1.25, 1.5, 2.0};
    QWidget owner;
    owner.setObjectName(QStringLiteral("frmKanzleiumstellung"));
    const int fontHeight = QFontMetrics(owner.font()).height();
    for (const Dialog &d : dialogs()) {
        std::unique_ptr<QWidget> w(d.make(&owner));
        const QSize wanted = w->testAttribute(Qt::WA_Resized) ? w->size() : w->sizeHint();
        for (const QSize &physical : screens) {
            for (double scale : scales) {
                const QRect available(0, 0, qFloor(physical.width() / scale), qFloor(physical.height() / scale) - 48);
                const QMargins frame = ChildWindowPlacement::assumedFrame(fontHeight);
                // The main window in the middle, at the top left and at the bottom right.
                const QSize mainSize = available.size().boundedTo(QSize(1240, 860)) - QSize(16, 40);
                const QList<QRect> owners = {
                    QRect(QPoint(0, 0), mainSize)
                        .translated((available.width() - mainSize.width()) / 2,
                                    (available.height() - mainSize.height()) / 2),
                    QRect(QPoint(0, 0), mainSize),
                    QRect(QPoint(0, 0), mainSize)
                        .translated(available.width() - mainSize.width(), available.height() - mainSize.height())};
                for (const QRect &o : owners) {
                    SCOPED_TRACE(QStringLiteral("%1 auf %2 × %3 bei %4 %, Hauptfenster bei %5, %6")
                                     .arg(QLatin1String(d.name))
                                     .arg(physical.width())
                                     .arg(physical.height())
                                     .arg(scale * 100)
                                     .arg(o.x())
                                     .arg(o.y())
                                     .toStdString());
                    const QRect g = ChildWindowPlacement::geometry(o, wanted, w->minimumSize(), available, frame);
                    EXPECT_TRUE(available.contains(g.marginsAdded(frame)));
                    EXPECT_EQ(g.size(),
                              wanted.expandedTo(w->minimumSize()).boundedTo(available.marginsRemoved(frame).size()));
                    // Centred on the main window wherever the screen leaves room for it.
                    const QRect outer = g.marginsAdded(frame);
                    if (outer.left() > available.left() && outer.right() < available.right())
                        EXPECT_LE(std::abs(outer.center().x() - o.center().x()), 1);
                    if (outer.top() > available.top() && outer.bottom() < available.bottom())
                        EXPECT_LE(std::abs(outer.center().y() - o.center().y()), 1);
                }
            }
        }
    }

    // The real windows on the test platform's screen: placed when they are shown, also those
    // without a parent (the protocol viewer, the order card), with the main window off centre.
    const QRect area = owner.screen()->availableGeometry();
    owner.setGeometry(area.left() + 40, area.top() + 50, area.width() / 2, area.height() / 2);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    for (const Dialog &d : dialogs()) {
        SCOPED_TRACE(d.name);
        QPointer<QWidget> w = d.make(&owner);
        w->show();
        QCoreApplication::processEvents(); // a message box is placed again once it has its size
        const QMargins frame = ChildWindowPlacement::assumedFrame(QFontMetrics(w->font()).height());
        EXPECT_TRUE(area.contains(w->geometry().marginsAdded(frame)));
        const QRect outer = w->geometry().marginsAdded(frame);
        if (outer.left() > area.left())
            EXPECT_LE(std::abs(outer.center().x() - owner.frameGeometry().center().x()), 1);
        delete w;
    }
}

} // namespace
