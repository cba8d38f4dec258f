/*
 * Checks the changeover window against fixed numbers: the captions, parents and design positions
 * of its controls as built, then the layout after resizing, and finally which button Escape and
 * Enter click. Positions are in twips, read through TwipsGeometry and held in Rect; arrangement()
 * takes a snapshot of them, so that two states of the window can be compared control by control.
 * The layout tests call show() and then sizeTo(), because their figures hold only once the window
 * has the requested size. The key test needs show() as well, since focus depends on an active
 * window.
 */
#include "app/frmKanzleiumstellung.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

using G = TwipsGeometry;

// Compared exactly, without a tolerance. This works because the expected figures have fractions
// such as 0.5 or 0.75, which a double holds without rounding; an expected value such as 0.1 could
// fail on rounding alone.
struct Rect {
    double l, t, w, h;
    bool operator==(const Rect &o) const { return l == o.l && t == o.t && w == o.w && h == o.h; }
};
// GoogleTest prints the two sides of a failed comparison through this operator. It has to stay in
// the namespace of Rect, where argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &os, const Rect &r)
{
    return os << "(" << r.l << ", " << r.t << ", " << r.w << ", " << r.h << ")";
}

Rect rect(const QWidget *w) { return {G::Left(w), G::Top(w), G::Width(w), G::Height(w)}; }
// The end points share the four fields of Rect, so for a line w and h hold X2 and Y2, not a width
// and a height.
Rect points(const Line *l) { return {l->X1(), l->Y1(), l->X2(), l->Y2()}; }

// Every position of the window in twips, by control name.
std::map<QString, Rect> arrangement(const frmKanzleiumstellung &w)
{
    // findChildren searches the whole tree, so controls inside the frames are included. The name
    // is the key: if two controls shared a name, only the one visited later would remain.
    std::map<QString, Rect> all;
    for (const QWidget *c : w.findChildren<QWidget *>()) {
        // Lines are picked out first, so that they are recorded by their end points whether or not
        // they carry the twips property. Other widgets without that property are left out.
        if (const auto *line = qobject_cast<const Line *>(c))
            all[c->objectName()] = points(line);
        else if (c->property("vkTwipsLeft").isValid())
            all[c->objectName()] = rect(c);
    }
    return all;
}

struct Window {
    frmKanzleiumstellung w;
    // Waits until the window is active, because setFocus() gives a widget the keyboard focus only
    // in an active window. The ASSERT macros need a function returning void, and a failure leaves
    // this helper, not the calling test.
    void show()
    {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void sizeTo(double width, double height)
    {
        w.setInnerSizeTwips(width, height);
        // The pixel size that the twips should give, rounded to whole pixels: at 96 dpi 17400 x
        // 11700 twips become 1160 x 780 pixels, while 5000 twips are 333.33 and become 333.
        const QSize px(qRound(width * w.logicalDpiX() / 1440.0), qRound(height * w.logicalDpiY() / 1440.0));
        // A window system may apply a new size later than the call, so the size is polled. The
        // events still queued are handled afterwards, before a test reads any position.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == px; })) << w.width() << "x" << w.height();
        QCoreApplication::processEvents();
    }
    // Reports a missing control as a failure but still returns null, so a caller has to test the
    // result or compare it before using it.
    template <typename T = QWidget> T *find(const QString &name)
    {
        T *c = w.findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
};

TEST(frmKanzleiumstellung, HasEveryControlWithItsCaptionContainerAndDesignPosition)
{
    Window win;
    frmKanzleiumstellung &w = win.w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vemo Kanzleiumstellung"));
    EXPECT_FALSE(w.windowIcon().isNull());
    ASSERT_NE(w.imgHeadline->pixmap().isNull(), true);

    struct Expect {
        QString name;
        QString caption;
        QString container;
        Rect design;
    };
    // Name, caption, object name of the direct parent, and position within that parent. These are
    // the design values of a window that has not been shown; the layout replaces many of them, for
    // example 15735 as the width of pbHeadline by the full inner width.
    const QList<Expect> controls = {
        {"pbHeadline", {}, "frmKanzleiumstellung", {120, 120, 15735, 1215}},
        {"imgHeadline", {}, "pbHeadline", {15000, 240, 600, 600}},
        {"lblHeadlineTopic", "Kanzlei Umstellung", "pbHeadline", {120, 120, 5175, 255}},
        {"lblHeadlineInfo",
         "Zur Unterstützung bei einer Kanzleiumstellung. Nur nach Absprache mit dem Vemo-Consulting anwenden! Eine "
         "aktuelle Datensicherung muss vorhanden sein.",
         "pbHeadline",
         {600, 480, 7455, 615}},
        {"fraSystem", {}, "frmKanzleiumstellung", {360, 1440, 15495, 9135}},
        {"fraUmstellung", "Umstellung", "fraSystem", {120, 0, 6255, 3195}},
        {"ctlKanzleiVon", "von Kanzlei", "fraUmstellung", {120, 240, 6015, 315}},
        {"ctlKanzleiAuf", "auf Kanzlei", "fraUmstellung", {120, 600, 6015, 315}},
        {"ctlMandant", "Mandantenauswahl", "fraUmstellung", {120, 1200, 6015, 315}},
        {"chkPapierkorb", "Mandanten im Papierkorb mit umstellen", "fraUmstellung", {1630, 1560, 3855, 375}},
        {"chkMandantBis",
         "Mandanten mit \"Mandant bis\" Datum mit umstellen",
         "fraUmstellung",
         {1630, 1920, 4215, 375}},
        {"chkDatensicherung", "Aktuelle Datensicherung wurde erstellt.", "fraUmstellung", {1630, 2520, 4215, 375}},
        {"fraOptions", "Auswahl      ", "fraSystem", {6800, 0, 8655, 3195}},
        {"chkSelection_0", "Mandantenstamm: Zust. Kanzlei (Allgemein)", "fraOptions", {1600, 240, 3615, 375}},
        {"chkSelection_1", "Mandantenstamm: Zust. Kanzlei (Auftragswesen)", "fraOptions", {1600, 600, 3840, 375}},
        {"chkSelection_2", "Vorschuss-Pauschalen", "fraOptions", {1600, 960, 2055, 375}},
        {"chkSelection_3", "fakturierte, nicht verrechnete Vorschüsse", "fraOptions", {1600, 1320, 3855, 375}},
        {"chkSelection_4", "Serienaufträge", "fraOptions", {1600, 1680, 2775, 375}},
        {"chkSelection_5", "Aufträge", "fraOptions", {1680, 2040, 2055, 375}},
        {"chkSelection_6", "Kundenstamm", "fraOptions", {1560, 2760, 2775, 375}},
        {"chkInklbeendVP", "inkl. beendeter Vorschuss-Pauschalen", "fraOptions", {3720, 960, 3735, 375}},
        {"chkInklBeendSA", "inkl. beendeter Serienaufträge", "fraOptions", {3600, 1680, 4095, 375}},
        {"chkInklOhneBerechnung", "inkl. ohne Berechnung", "fraOptions", {3600, 2040, 2055, 375}},
        {"chkInklNieFakturiert", "inkl. nie fakturiert", "fraOptions", {5640, 2040, 2055, 375}},
        {"ctlNumPickerAufJahr", "Ab Auftragsjahr", "fraOptions", {1920, 2400, 2655, 315}},
        {"ctlBrowser", {}, "fraSystem", {240, 3600, 9735, 4455}},
        {"cmdLog", "&Log anzeigen", "frmKanzleiumstellung", {0, 11040, 1095, 375}},
        {"cmdCancel", "&Abbrechen", "frmKanzleiumstellung", {13440, 11160, 1095, 375}},
        {"cmdFertig", "Ausführen", "frmKanzleiumstellung", {14640, 11160, 1215, 375}},
    };
    for (const Expect &e : controls) {
        // A missing control has already been reported by find(), so the loop goes on and checks
        // the remaining rows.
        QWidget *c = win.find(e.name);
        if (!c)
            continue;
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(c->parentWidget()->objectName(), e.container);
        EXPECT_EQ(rect(c), e.design);
        // The caption is read in a different way for each kind of control. A control of none of
        // these kinds leaves it empty, which matches the {} in its row.
        QString caption;
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            caption = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(c))
            caption = g->title();
        else if (auto *l = qobject_cast<QLabel *>(c))
            caption = l->text();
        else if (auto *s = qobject_cast<SelectionField *>(c))
            caption = s->caption();
        else if (auto *p = qobject_cast<ctlNumPicker *>(c))
            caption = p->caption();
        EXPECT_EQ(caption, e.caption);
    }
    for (int i = 0; i < frmKanzleiumstellung::CategoryCount; ++i) {
        auto *b = win.find<QPushButton>(QStringLiteral("cmdShowData_%1").arg(i));
        // The array element and the object name must lead to the same button, since other code may
        // reach it either way. ASSERT stops here before b is used if they differ.
        ASSERT_EQ(b, w.cmdShowData[i]);
        EXPECT_EQ(b->text(), QStringLiteral("Daten anzeigen"));
        EXPECT_EQ(b->parentWidget(), w.fraOptions);
        // The rows are 360 apart, except that the last category skips one: 2040 + 360 = 2400 is
        // the row of ctlNumPickerAufJahr, so the button follows at 2760.
        static const double tops[] = {240, 600, 960, 1320, 1680, 2040, 2760};
        EXPECT_EQ(rect(b), (Rect{120, tops[i], 1335, 315}));
        EXPECT_EQ(win.find<QCheckBox>(QStringLiteral("chkSelection_%1").arg(i)), w.chkSelection[i]);
    }
    EXPECT_EQ(points(w.lDesignGrey), (Rect{360, 1320, 5040, 1320}));
    EXPECT_EQ(points(w.lDesignWhite), (Rect{720, 1440, 4560, 1440}));
    EXPECT_EQ(points(w.lDesignGrey2), (Rect{6960, 11040, 14400, 11040}));
    EXPECT_EQ(points(w.lDesignWhite2), (Rect{1200, 120, 7320, 120}));
    EXPECT_EQ(w.lDesignGrey->BorderColor(), QColor(128, 128, 128));
    EXPECT_EQ(w.lDesignWhite2->BorderColor(), QColor(Qt::white));

    // Design settings of the three kinds of suite controls.
    EXPECT_EQ(w.ctlKanzleiVon->flags(), 8);
    EXPECT_TRUE(w.ctlKanzleiVon->required());
    EXPECT_EQ(w.ctlKanzleiAuf->flags(), 8);
    EXPECT_EQ(w.ctlMandant->flags(), 0);
    EXPECT_TRUE(w.ctlMandant->multiSelect());
    EXPECT_FALSE(w.ctlMandant->required());
    for (SelectionField *s : {w.ctlKanzleiVon, w.ctlKanzleiAuf, w.ctlMandant}) {
        EXPECT_EQ(s->widthInput(), 1000);
        EXPECT_EQ(s->widthLabel(), 1400);
    }
    EXPECT_EQ(w.ctlNumPickerAufJahr->Value().toInt(), 2000);
    EXPECT_EQ(w.ctlNumPickerAufJahr->maxValue(), 2099);
    EXPECT_EQ(w.ctlNumPickerAufJahr->defaultValue(), 2000);
    EXPECT_TRUE(w.ctlNumPickerAufJahr->required());
    EXPECT_EQ(w.ctlNumPickerAufJahr->calculatorButton()->toolTip(), QStringLiteral("Anzeige des Taschenrechners (F4)"));

    // Initial state: nothing ticked, "Ausführen" disabled and the default button.
    for (QCheckBox *c : w.findChildren<QCheckBox *>()) {
        EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    }
    // Seven categories, four "inkl." options and three boxes in fraUmstellung. A new check box
    // changes this count and needs its own row in the table above.
    EXPECT_EQ(w.findChildren<QCheckBox *>().size(), 14);
    EXPECT_FALSE(w.cmdFertig->isEnabled());
    EXPECT_TRUE(w.cmdFertig->isDefault());
}

TEST(frmKanzleiumstellung, LayoutAtTheDesignSize)
{
    Window win;
    win.show();
    win.sizeTo(17400, 11700);
    frmKanzleiumstellung &w = win.w;
    EXPECT_EQ(w.ScaleWidth(), 17400);
    EXPECT_EQ(w.ScaleHeight(), 11700);
    // The header stacks without gaps in the sums: the picture has 93.75 above and below its 600,
    // giving 787.5. The grey line lies there, the white one 20 lower, and fraSystem starts another
    // 20 lower at 827.5.
    EXPECT_EQ(rect(w.pbHeadline), (Rect{0, 0, 17400, 787.5}));
    EXPECT_EQ(rect(w.imgHeadline), (Rect{17400 - 693.75, 93.75, 600, 600}));
    EXPECT_EQ(rect(w.lblHeadlineTopic), (Rect{200, 26.25, 17400 - 1103.75, 315}));
    EXPECT_EQ(rect(w.lblHeadlineInfo), (Rect{605, 446.25, 17400 - 1711.25, 315}));
    EXPECT_EQ(points(w.lDesignGrey), (Rect{0, 787.5, 17400, 787.5}));
    EXPECT_EQ(points(w.lDesignWhite), (Rect{0, 807.5, 17400, 807.5}));
    EXPECT_EQ(rect(w.fraSystem), (Rect{200, 827.5, 17000, 11700 - 1582.5}));
    EXPECT_EQ(rect(w.fraUmstellung), (Rect{200, 200, 6255, 3195}));
    // Frames keep a distance of 200: fraUmstellung ends at 200 + 6255 = 6455, so fraOptions starts
    // at 6655. In the same way the grid starts at 200 + 3195 + 200 = 3595.
    EXPECT_EQ(rect(w.fraOptions), (Rect{6655, 200, 8655, 3195}));
    static const double tops[] = {240, 600, 960, 1320, 1680, 2040, 2760};
    static const double widths[] = {3615, 3840, 2055, 3855, 2775, 2055, 2775};
    // The layout changes left, top and height of the category boxes but leaves their design widths
    // alone. Each top is the design row plus 30.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rect(w.chkSelection[i]), (Rect{1575, tops[i] + 30, widths[i], 315})) << i;
    EXPECT_EQ(rect(w.chkInklbeendVP), (Rect{3630, 990, 3735, 315}));
    EXPECT_EQ(rect(w.chkInklBeendSA), (Rect{3630, 1710, 4095, 315}));
    EXPECT_EQ(rect(w.chkInklOhneBerechnung), (Rect{3630, 2070, 2055, 315}));
    // Starts exactly where chkInklOhneBerechnung ends: 3630 + 2055 = 5685.
    EXPECT_EQ(rect(w.chkInklNieFakturiert), (Rect{5685, 2070, 2055, 315}));
    EXPECT_EQ(rect(w.ctlNumPickerAufJahr), (Rect{1851, 2415, 2400, 315}));
    EXPECT_EQ(w.ctlNumPickerAufJahr->WidthLabel(), 1650);
    // The grid reaches the bottom of its frame: 3595 + 6522.5 = 10117.5, which is the height 11700
    // - 1582.5 of fraSystem.
    EXPECT_EQ(rect(w.ctlBrowser), (Rect{200, 3595, 16600, 6522.5}));
    // The buttons are placed from the right edge: 17400 - 200 - 1215 = 15985, and cmdCancel
    // another 200 + 1215 to the left at 14570.
    EXPECT_EQ(rect(w.cmdFertig), (Rect{15985, 11185, 1215, 315}));
    EXPECT_EQ(rect(w.cmdCancel), (Rect{14570, 11185, 1215, 315}));
    EXPECT_EQ(rect(w.cmdLog), (Rect{200, 11185, 1215, 315}));
    EXPECT_EQ(points(w.lDesignGrey2), (Rect{0, 10945, 17400, 10945}));
    EXPECT_EQ(points(w.lDesignWhite2), (Rect{0, 10965, 17400, 10965}));
    // fraSystem ends on the lower grey line.
    EXPECT_EQ(G::Top(w.fraSystem) + G::Height(w.fraSystem), w.lDesignGrey2->Y1());
    // The pixels follow the twips (15 twips a pixel at 96 dpi).
    if (w.logicalDpiX() == 96) {
        // Left is 15985 / 15 = 1065.67, rounded to 1066, and top is 11185 / 15 = 745.67, rounded
        // to 746. Width and height divide evenly.
        EXPECT_EQ(w.cmdFertig->geometry(), QRect(1066, 746, 81, 21));
    }
}

TEST(frmKanzleiumstellung, WiderAndHigherWindowsMoveOnlyWhatFollowsTheEdges)
{
    Window win;
    win.show();
    win.sizeTo(17400, 11700);
    const auto before = arrangement(win.w);

    struct Case {
        double dw, dh;
    };
    // One direction at a time, so that a control following the wrong edge shows up in the case
    // where it should have stood still.
    for (const Case c : {Case{1000, 0}, Case{0, 1000}}) {
        SCOPED_TRACE(c.dw ? "wider" : "higher");
        // 18400 twips are 1226.67 pixels at 96 dpi, so the window cannot have exactly that width.
        // The differences below are still exactly 1000, which requires a layout computed from the
        // twips that were set and not from the rounded pixels.
        win.sizeTo(17400 + c.dw, 11700 + c.dh);
        const auto after = arrangement(win.w);
        // name -> the change of (left, top, width, height) or, for lines, (X1, Y1, X2, Y2)
        const std::map<QString, Rect> moved = {
            {"pbHeadline", {0, 0, c.dw, 0}},
            {"imgHeadline", {c.dw, 0, 0, 0}},
            {"lblHeadlineTopic", {0, 0, c.dw, 0}},
            {"lblHeadlineInfo", {0, 0, c.dw, 0}},
            {"lDesignGrey", {0, 0, c.dw, 0}},
            {"lDesignWhite", {0, 0, c.dw, 0}},
            {"fraSystem", {0, 0, c.dw, c.dh}},
            {"ctlBrowser", {0, 0, c.dw, c.dh}},
            {"cmdFertig", {c.dw, c.dh, 0, 0}},
            {"cmdCancel", {c.dw, c.dh, 0, 0}},
            {"cmdLog", {0, c.dh, 0, 0}},
            {"cmdUmstellungen", {0, c.dh, 0, 0}},
            {"lDesignGrey2", {0, c.dh, c.dw, c.dh}},
            {"lDesignWhite2", {0, c.dh, c.dw, c.dh}},
        };
        // Equal counts, together with at() below, which throws for an unknown name, prove that
        // both snapshots hold the same controls.
        ASSERT_EQ(before.size(), after.size());
        for (const auto &[name, b] : before) {
            const Rect a = after.at(name);
            // A control not listed in moved must not change at all. For a line the sum applies to
            // its end points: when wider, lDesignGrey2 goes from X2 = 17400 to 18400 and keeps
            // both Y values.
            const Rect d = moved.count(name) ? moved.at(name) : Rect{0, 0, 0, 0};
            EXPECT_EQ(a, (Rect{b.l + d.l, b.t + d.t, b.w + d.w, b.h + d.h})) << name.toStdString();
        }
        // Going back must restore the first snapshot exactly; a layout that added changes to the
        // current positions could drift here.
        win.sizeTo(17400, 11700);
        EXPECT_EQ(arrangement(win.w), before);
    }
}

TEST(frmKanzleiumstellung, ARefusedSizeIsSkippedAndTheLayoutGoesOn)
{
    Window win;
    win.show();
    win.sizeTo(17400, 11700);
    frmKanzleiumstellung &w = win.w;
    win.sizeTo(17400, 5000); // the grid would get 5000 - 5177.5
    // The refused height leaves the value of the previous size in place, while the top and the
    // other controls are still set for the new size.
    EXPECT_EQ(G::Height(w.ctlBrowser), 6522.5);
    EXPECT_EQ(G::Top(w.ctlBrowser), 3595);
    EXPECT_EQ(G::Height(w.fraSystem), 5000 - 1582.5);
    EXPECT_EQ(rect(w.cmdFertig), (Rect{15985, 4485, 1215, 315}));
    EXPECT_EQ(w.lDesignWhite2->Y1(), 5000 - 755 + 20);

    // Narrower than the header's labels: their widths are refused, the rest is placed.
    win.sizeTo(900, 5000);
    // 900 - 1103.75 would be negative, so the width from 17400 remains. The widths of fraSystem
    // and the grid shrink to 500 and 100, still positive, and are accepted.
    EXPECT_EQ(G::Width(w.lblHeadlineTopic), 17400 - 1103.75);
    EXPECT_EQ(G::Left(w.imgHeadline), 900 - 693.75);
    EXPECT_EQ(G::Width(w.fraSystem), 500);
    EXPECT_EQ(G::Width(w.ctlBrowser), 100);
    // This is -1930: unlike a negative size, a negative position is accepted.
    EXPECT_EQ(G::Left(w.cmdCancel), 900 - 2830.0);
}

TEST(frmKanzleiumstellung, MinimisingAndRestoringKeepsTheArrangement)
{
    Window win;
    win.show();
    // At 96 dpi these are whole pixels, 1200 x 800, so rounding cannot alter the arrangement when
    // the window is restored.
    win.sizeTo(18000, 12000);
    const auto before = arrangement(win.w);
    win.w.setWindowState(Qt::WindowMinimized);
    // Read directly after the state change without handling events, so the scale has to be zero at
    // once.
    EXPECT_EQ(win.w.ScaleWidth(), 0);
    // Laid out for an inner area of 0 × 0: refused sizes kept, positions moved.
    EXPECT_EQ(G::Left(win.w.cmdFertig), -1415);
    EXPECT_EQ(G::Height(win.w.ctlBrowser), before.at("ctlBrowser").h);
    win.w.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(arrangement(win.w), before);
}

TEST(frmKanzleiumstellung, EscapeClicksLogAndEnterClicksExecuteUnlessAButtonACheckBoxOrAnEntryHasTheFocus)
{
    Window win;
    win.show();
    frmKanzleiumstellung &w = win.w;
    // The spies count clicks from here to the end of the test, so each expected count below
    // includes the earlier ones.
    QSignalSpy log(w.cmdLog, &QPushButton::clicked);
    QSignalSpy fertig(w.cmdFertig, &QPushButton::clicked);
    QSignalSpy show0(w.cmdShowData[0], &QPushButton::clicked);

    // Escape from a text entry, a check box and a button.
    for (QWidget *f :
         {static_cast<QWidget *>(w.ctlKanzleiVon->numberEdit()), static_cast<QWidget *>(w.chkPapierkorb),
          static_cast<QWidget *>(w.cmdShowData[0]), static_cast<QWidget *>(w.ctlNumPickerAufJahr->edit())}) {
        // Focus is set before each key, so that the key starts at the control that would receive
        // it from a user.
        f->setFocus();
        QTest::keyClick(f, Qt::Key_Escape);
    }
    EXPECT_EQ(log.count(), 4);

    // Enter does nothing while "Ausführen" is disabled.
    w.chkPapierkorb->setFocus();
    QTest::keyClick(w.chkPapierkorb, Qt::Key_Return);
    EXPECT_EQ(fertig.count(), 0);

    // A check box takes its Enter and does nothing with it; elsewhere (the grid) Enter clicks
    // "Ausführen".
    w.cmdFertig->setEnabled(true);
    w.chkPapierkorb->setFocus();
    QTest::keyClick(w.chkPapierkorb, Qt::Key_Enter);
    QTest::keyClick(w.chkPapierkorb, Qt::Key_Return);
    EXPECT_EQ(fertig.count(), 0);
    EXPECT_FALSE(w.chkPapierkorb->isChecked());
    w.ctlBrowser->setFocus();
    // Key_Enter is the key on the number pad and Key_Return the main one; the test uses both, as
    // the window has to treat them alike.
    QTest::keyClick(w.ctlBrowser, Qt::Key_Enter);
    EXPECT_EQ(fertig.count(), 1);
    // An entry field takes its Enter itself: it confirms the entry, never "Ausführen".
    for (QWidget *f :
         {static_cast<QWidget *>(w.ctlKanzleiVon->numberEdit()), static_cast<QWidget *>(w.ctlMandant->numberEdit()),
          static_cast<QWidget *>(w.ctlNumPickerAufJahr->edit())}) {
        f->setFocus();
        QTest::keyClick(f, Qt::Key_Enter);
        QTest::keyClick(f, Qt::Key_Return);
    }
    EXPECT_EQ(fertig.count(), 1);

    // A focused button takes Enter itself.
    w.cmdShowData[0]->setFocus();
    QTest::keyClick(w.cmdShowData[0], Qt::Key_Return);
    // Only the focused button was clicked: its count rises to 1, while the count for "Ausführen"
    // stays at 1.
    EXPECT_EQ(show0.count(), 1);
    EXPECT_EQ(fertig.count(), 1);
    w.cmdFertig->setFocus();
    QTest::keyClick(w.cmdFertig, Qt::Key_Return);
    EXPECT_EQ(fertig.count(), 2);
    w.ctlBrowser->setFocus();
    EXPECT_TRUE(w.cmdFertig->isDefault()); // still the default after losing the focus
    QTest::keyClick(w.ctlBrowser, Qt::Key_Return);
    EXPECT_EQ(fertig.count(), 3);
    // Still the four clicks from Escape, so none of the Enter keys reached cmdLog.
    EXPECT_EQ(log.count(), 4);
}

} // namespace
