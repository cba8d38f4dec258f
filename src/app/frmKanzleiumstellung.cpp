#include "frmKanzleiumstellung.h"

#include "changeover/ChangeoverCategories.h"
#include "errors/VbError.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

// The resources live in a static library: the linker keeps them only when asked to.
static void initAppResources() { Q_INIT_RESOURCE(app); }

namespace {

template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &caption, double l, double t, double w,
                    double h)
{
    auto *c = named(new QCheckBox(caption, parent), name);
    TwipsGeometry::place(c, l, t, w, h);
    return c;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, double l, double t, double w,
                    double h)
{
    auto *b = named(new QPushButton(caption, parent), name);
    // Enter on a focused button clicks that button, as on the original platform. A QPushButton
    // outside a dialog does so only with autoDefault set.
    b->setAutoDefault(true);
    TwipsGeometry::place(b, l, t, w, h);
    return b;
}

// Each assignment of the layout stands on its own: one that the platform refuses (a negative
// size) is skipped, and the layout goes on.
template <typename F> void attempt(F &&assign)
{
    try {
        assign();
    } catch (const VbError &) {
    }
}

} // namespace

frmKanzleiumstellung::frmKanzleiumstellung(QWidget *parent)
    : QWidget(parent), ProgramSession(QStringLiteral("frmKanzleiumstellung"))
{
    initAppResources();
    setObjectName(QStringLiteral("frmKanzleiumstellung"));
    setUpChangeoverRun();
    setWindowTitle(QStringLiteral("Vemo Kanzleiumstellung"));
    setWindowIcon(QIcon(QStringLiteral(":/app/VemoKanzleiumstellung.png")));
    {
        // The design's captions were measured in MS Sans Serif 8 pt, a narrow font. The
        // desktop's sans serif in 8 pt, condensed where the font has such a face, keeps them
        // within their design widths. It is the program's font: dialogs and message boxes
        // use it too, so that they match the window.
        QFont f = QApplication::font();
        f.setPointSizeF(8);
        f.setStretch(QFont::Condensed);
        QApplication::setFont(f);
        setFont(f);
    }
    createControls();
    // Sees dialogs and popups close (see keyPressEvent).
    qApp->installEventFilter(this);
    connectShellEvents();
    connectPreviewEvents();
    mUpdateFertigHinweis();
    connectChangeoverEvents();
    resize(Twips::toPixelsX(this, mdInnerWidth), Twips::toPixelsY(this, mdInnerHeight));
    // Centred over the owner, or on the screen when there is none.
    const QRect area =
        parentWidget() ? parentWidget()->window()->geometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

frmKanzleiumstellung::~frmKanzleiumstellung() { qApp->removeEventFilter(this); }

void frmKanzleiumstellung::createControls()
{
    using G = TwipsGeometry;

    // Header band in the colours of a document window.
    pbHeadline = named(new QWidget(this), QStringLiteral("pbHeadline"));
    {
        QPalette p = pbHeadline->palette();
        p.setColor(QPalette::Window, p.color(QPalette::Base));
        p.setColor(QPalette::WindowText, p.color(QPalette::Text));
        pbHeadline->setPalette(p);
        pbHeadline->setAutoFillBackground(true);
    }
    G::place(pbHeadline, 120, 120, 15735, 1215);
    imgHeadline = named(new QLabel(pbHeadline), QStringLiteral("imgHeadline"));
    imgHeadline->setPixmap(QPixmap(QStringLiteral(":/app/headline.png")));
    imgHeadline->setScaledContents(true);
    G::place(imgHeadline, 15000, 240, 600, 600);
    lblHeadlineTopic =
        named(new QLabel(QStringLiteral("Kanzlei Umstellung"), pbHeadline), QStringLiteral("lblHeadlineTopic"));
    {
        // The design font is MS Sans Serif 9.75 pt bold; here the desktop's font in that size.
        QFont f = lblHeadlineTopic->font();
        f.setPointSizeF(9.75);
        f.setBold(true);
        lblHeadlineTopic->setFont(f);
    }
    G::place(lblHeadlineTopic, 120, 120, 5175, 255);
    lblHeadlineInfo =
        named(new QLabel(QStringLiteral("Zur Unterstützung bei einer Kanzleiumstellung. Nur nach Absprache "
                                        "mit dem Vemo-Consulting anwenden! Eine aktuelle Datensicherung "
                                        "muss vorhanden sein."),
                         pbHeadline),
              QStringLiteral("lblHeadlineInfo"));
    lblHeadlineInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    G::place(lblHeadlineInfo, 600, 480, 7455, 615);

    lDesignGrey = named(new Line(this, QColor(128, 128, 128)), QStringLiteral("lDesignGrey"));
    lDesignGrey->setPoints(360, 1320, 5040, 1320);
    lDesignWhite = named(new Line(this, Qt::white), QStringLiteral("lDesignWhite"));
    lDesignWhite->setPoints(720, 1440, 4560, 1440);

    // Working area: a frame without border or caption holding the two upper frames and the grid.
    fraSystem = named(new QFrame(this), QStringLiteral("fraSystem"));
    fraSystem->setFrameShape(QFrame::NoFrame);
    G::place(fraSystem, 360, 1440, 15495, 9135);

    fraUmstellung = named(new QGroupBox(QStringLiteral("Umstellung"), fraSystem), QStringLiteral("fraUmstellung"));
    G::place(fraUmstellung, 120, 0, 6255, 3195);
    const auto selection = [this](const QString &name, const QString &caption, double top) {
        auto *s = named(new SelectionField(fraUmstellung), name);
        s->setCaption(caption);
        s->setWidthInput(1000);
        s->setWidthLabel(1400);
        TwipsGeometry::place(s, 120, top, 6015, 315);
        return s;
    };
    ctlKanzleiVon = selection(QStringLiteral("ctlKanzleiVon"), QStringLiteral("von Kanzlei"), 240);
    ctlKanzleiVon->setFlags(8);
    ctlKanzleiVon->setRequired(true);
    ctlKanzleiAuf = selection(QStringLiteral("ctlKanzleiAuf"), QStringLiteral("auf Kanzlei"), 600);
    ctlKanzleiAuf->setFlags(8);
    ctlKanzleiAuf->setRequired(true);
    ctlMandant = selection(QStringLiteral("ctlMandant"), QStringLiteral("Mandantenauswahl"), 1200);
    ctlMandant->setMultiSelect(true);
    chkPapierkorb = checkBox(fraUmstellung, QStringLiteral("chkPapierkorb"),
                             QStringLiteral("Mandanten im Papierkorb mit umstellen"), 1630, 1560, 3855, 375);
    chkMandantBis =
        checkBox(fraUmstellung, QStringLiteral("chkMandantBis"),
                 QStringLiteral("Mandanten mit \"Mandant bis\" Datum mit umstellen"), 1630, 1920, 4215, 375);
    chkDatensicherung = checkBox(fraUmstellung, QStringLiteral("chkDatensicherung"),
                                 QStringLiteral("Aktuelle Datensicherung wurde erstellt."), 1630, 2520, 4215, 375);

    fraOptions = named(new QGroupBox(QStringLiteral("Auswahl      "), fraSystem), QStringLiteral("fraOptions"));
    G::place(fraOptions, 6800, 0, 8655, 3195);
    // Created row by row, so that the tab order runs along the rows.
    static const double buttonTops[CategoryCount] = {240, 600, 960, 1320, 1680, 2040, 2760};
    static const double boxGeometry[CategoryCount][4] = {
        {1600, 240, 3615, 375},  {1600, 600, 3840, 375},  {1600, 960, 2055, 375},  {1600, 1320, 3855, 375},
        {1600, 1680, 2775, 375}, {1680, 2040, 2055, 375}, {1560, 2760, 2775, 375},
    };
    for (int i = 0; i < CategoryCount; ++i) {
        cmdShowData[i] = button(fraOptions, QStringLiteral("cmdShowData_%1").arg(i), QStringLiteral("Daten anzeigen"),
                                120, buttonTops[i], 1335, 315);
        const auto &g = boxGeometry[i];
        chkSelection[i] = checkBox(fraOptions, QStringLiteral("chkSelection_%1").arg(i),
                                   ChangeoverCategories::caption(i), g[0], g[1], g[2], g[3]);
        if (i == 2)
            chkInklbeendVP = checkBox(fraOptions, QStringLiteral("chkInklbeendVP"),
                                      QStringLiteral("inkl. beendeter Vorschuss-Pauschalen"), 3720, 960, 3735, 375);
        if (i == 4)
            chkInklBeendSA = checkBox(fraOptions, QStringLiteral("chkInklBeendSA"),
                                      QStringLiteral("inkl. beendeter Serienaufträge"), 3600, 1680, 4095, 375);
        if (i == 5) {
            chkInklOhneBerechnung = checkBox(fraOptions, QStringLiteral("chkInklOhneBerechnung"),
                                             QStringLiteral("inkl. ohne Berechnung"), 3600, 2040, 2055, 375);
            chkInklNieFakturiert = checkBox(fraOptions, QStringLiteral("chkInklNieFakturiert"),
                                            QStringLiteral("inkl. nie fakturiert"), 5640, 2040, 2055, 375);
            ctlNumPickerAufJahr = named(new ctlNumPicker(fraOptions), QStringLiteral("ctlNumPickerAufJahr"));
            ctlNumPickerAufJahr->setForceFocus(true);
            ctlNumPickerAufJahr->setMaxValue(QString::number(YearMax));
            ctlNumPickerAufJahr->setDisplayFormat(QStringLiteral("###0;{};"));
            ctlNumPickerAufJahr->setInputFormat(QStringLiteral("###0;0;{};"));
            ctlNumPickerAufJahr->setDefaultValue(QString::number(YearDefault));
            ctlNumPickerAufJahr->setValue(YearDefault);
            ctlNumPickerAufJahr->setCaption(QStringLiteral("Ab Auftragsjahr"));
            ctlNumPickerAufJahr->setToolTipTextButton(QStringLiteral("Anzeige des Taschenrechners (F4)"));
            ctlNumPickerAufJahr->setFlags(1);
            ctlNumPickerAufJahr->setRequired(true);
            G::place(ctlNumPickerAufJahr, 1920, 2400, 2655, 315);
        }
    }

    ctlBrowser = named(new ::ctlBrowser(fraSystem), QStringLiteral("ctlBrowser"));
    G::place(ctlBrowser, 240, 3600, 9735, 4455);

    // Bottom band.
    cmdLog = button(this, QStringLiteral("cmdLog"), QStringLiteral("&Log anzeigen"), 0, 11040, 1095, 375);
    // The runs of the run journal, to undo one (placed beside "Log anzeigen" by Form_Resize).
    cmdUmstellungen =
        button(this, QStringLiteral("cmdUmstellungen"), QStringLiteral("&Umstellungen …"), 1335, 11040, 1455, 375);
    // Why "Ausführen" is disabled or would refuse (placed between the buttons by Form_Resize).
    lblFertigHinweis = named(new QLabel(this), QStringLiteral("lblFertigHinweis"));
    lblFertigHinweis->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    G::place(lblFertigHinweis, 3000, 11160, 10200, 375);
    cmdCancel = button(this, QStringLiteral("cmdCancel"), QStringLiteral("&Abbrechen"), 13440, 11160, 1095, 375);
    cmdFertig = button(this, QStringLiteral("cmdFertig"), QStringLiteral("Ausführen"), 14640, 11160, 1215, 375);
    // The default button: drawn as such and clicked by Enter (see keyPressEvent). Without
    // autoDefault, Qt keeps the default mark when the focus leaves it.
    cmdFertig->setAutoDefault(false);
    cmdFertig->setDefault(true);
    cmdFertig->setEnabled(false);
    lDesignGrey2 = named(new Line(this, QColor(128, 128, 128)), QStringLiteral("lDesignGrey2"));
    lDesignGrey2->setPoints(6960, 11040, 14400, 11040);
    lDesignWhite2 = named(new Line(this, Qt::white), QStringLiteral("lDesignWhite2"));
    lDesignWhite2->setPoints(1200, 120, 7320, 120);

    // The tab order: selection of offices and clients, their options, the categories row by
    // row, the grid, then the buttons from left to right.
    QWidget::setTabOrder(chkDatensicherung, cmdShowData[0]);
    QWidget::setTabOrder(chkSelection[6], ctlBrowser);
    QWidget::setTabOrder(ctlBrowser, cmdLog);
    QWidget::setTabOrder(cmdLog, cmdUmstellungen);
    QWidget::setTabOrder(cmdUmstellungen, cmdCancel);
    QWidget::setTabOrder(cmdCancel, cmdFertig);
}

// ---- Layout ---------------------------------------------------------------------------------

double frmKanzleiumstellung::innerTwips(int pixels, double stored, double dpi) const
{
    // Keep the exact figure that was set while the pixels still match it.
    if (Twips::toPixels(stored, dpi) == pixels)
        return stored;
    return Twips::fromPixels(pixels, dpi);
}

double frmKanzleiumstellung::ScaleWidth() const
{
    if (windowState() & Qt::WindowMinimized)
        return 0;
    return innerTwips(width(), mdInnerWidth, Twips::dpiX(this));
}

double frmKanzleiumstellung::ScaleHeight() const
{
    if (windowState() & Qt::WindowMinimized)
        return 0;
    return innerTwips(height(), mdInnerHeight, Twips::dpiY(this));
}

void frmKanzleiumstellung::setInnerSizeTwips(double width, double height)
{
    mdInnerWidth = width;
    mdInnerHeight = height;
    const QSize px(Twips::toPixelsX(this, width), Twips::toPixelsY(this, height));
    if (px == size())
        Form_Resize(); // no resize event will come, but the figures may have changed
    else
        resize(px);
}

void frmKanzleiumstellung::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
    fitHeaderText();
}

void frmKanzleiumstellung::fitHeaderText()
{
    // The header's text has one line; where the window is narrow (a high scale on a small screen)
    // a smaller font keeps it whole rather than cut off at the right.
    QFont f = font();
    const int room = lblHeadlineInfo->width() - 2;
    if (room <= 0 || f.pointSizeF() <= 0)
        return;
    const int wide = QFontMetrics(f).horizontalAdvance(lblHeadlineInfo->text());
    if (wide > room)
        f.setPointSizeF(std::max(f.pointSizeF() * room / wide * 0.98, f.pointSizeF() * 0.7));
    lblHeadlineInfo->setFont(f);
    lblHeadlineInfo->setToolTip(wide > room ? lblHeadlineInfo->text() : QString());
}

void frmKanzleiumstellung::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        auto *e = static_cast<QWindowStateChangeEvent *>(event);
        if ((e->oldState() ^ windowState()) & Qt::WindowMinimized)
            Form_Resize();
    }
}

void frmKanzleiumstellung::Form_Resize()
{
    // Processing events at the end may deliver a further resize; it is laid out by this call.
    if (mbInResize) {
        mbResizeAgain = true;
        return;
    }
    mbInResize = true;
    do {
        mbResizeAgain = false;
        using G = TwipsGeometry;
        const double W = ScaleWidth();
        const double H = ScaleHeight();
        const auto left = [](QWidget *c, double v) { attempt([&] { G::setLeft(c, v); }); };
        const auto top = [](QWidget *c, double v) { attempt([&] { G::setTop(c, v); }); };
        const auto width = [](QWidget *c, double v) { attempt([&] { G::setWidth(c, v); }); };
        const auto height = [](QWidget *c, double v) { attempt([&] { G::setHeight(c, v); }); };
        const auto L = [](const QWidget *c) { return G::Left(c); };
        const auto T = [](const QWidget *c) { return G::Top(c); };
        const auto Wd = [](const QWidget *c) { return G::Width(c); };
        const auto Ht = [](const QWidget *c) { return G::Height(c); };

        // 1 header band
        width(pbHeadline, W);
        height(pbHeadline, 315 * 2.5);
        left(pbHeadline, 0);
        top(pbHeadline, 0);
        // 2 header picture, square at the right with equal margins
        width(imgHeadline, 600);
        height(imgHeadline, 600);
        top(imgHeadline, (Ht(pbHeadline) - Ht(imgHeadline)) / 2);
        left(imgHeadline, Wd(pbHeadline) - Wd(imgHeadline) - (Ht(pbHeadline) - Ht(imgHeadline)) / 2);
        // 3 topic
        width(lblHeadlineTopic,
              Wd(pbHeadline) - Wd(imgHeadline) - 200 - 105 - (Ht(pbHeadline) - Ht(imgHeadline)) / 2 - 105);
        height(lblHeadlineTopic, 315);
        left(lblHeadlineTopic, 200);
        top(lblHeadlineTopic, T(imgHeadline) + Ht(imgHeadline) - Ht(imgHeadline) / 2 - 105.0 / 2 - 315);
        // 4 info
        width(lblHeadlineInfo, Wd(lblHeadlineTopic) - 1215.0 / 2);
        height(lblHeadlineInfo, 315);
        top(lblHeadlineInfo, T(lblHeadlineTopic) + Ht(lblHeadlineTopic) + 105);
        left(lblHeadlineInfo, L(lblHeadlineTopic) + 1215.0 / 3);
        // 5, 6 lines under the header
        lDesignGrey->setX1(0);
        lDesignGrey->setX2(Wd(pbHeadline));
        lDesignGrey->setY1(Ht(pbHeadline));
        lDesignGrey->setY2(Ht(pbHeadline));
        lDesignWhite->setX1(lDesignGrey->X1());
        lDesignWhite->setX2(lDesignGrey->X2());
        lDesignWhite->setY1(lDesignGrey->Y1() + 20);
        lDesignWhite->setY2(lDesignGrey->Y2() + 20);
        // 7 working frame
        width(fraSystem, W - 400);
        height(fraSystem, H - (Ht(pbHeadline) + 40) - 755);
        left(fraSystem, 200);
        top(fraSystem, Ht(pbHeadline) + 40);
        // 8, 9 the two upper frames
        left(fraUmstellung, 200);
        top(fraUmstellung, 200);
        left(fraOptions, 400 + Wd(fraUmstellung));
        top(fraOptions, 200);
        // 10 category boxes beside their buttons
        for (int i = 0; i < CategoryCount; ++i) {
            left(chkSelection[i], L(cmdShowData[0]) + Wd(cmdShowData[0]) + 120);
            top(chkSelection[i], T(cmdShowData[i]) + 30);
            height(chkSelection[i], 315);
        }
        // 11 - 14 option boxes
        left(chkInklbeendVP, L(chkSelection[2]) + Wd(chkSelection[2]));
        top(chkInklbeendVP, T(chkSelection[2]));
        height(chkInklbeendVP, 315);
        left(chkInklBeendSA, L(chkSelection[4]) + Wd(chkSelection[2]));
        top(chkInklBeendSA, T(chkSelection[4]));
        height(chkInklBeendSA, 315);
        left(chkInklOhneBerechnung, L(chkSelection[5]) + Wd(chkSelection[2]));
        top(chkInklOhneBerechnung, T(chkSelection[5]));
        height(chkInklOhneBerechnung, 315);
        left(chkInklNieFakturiert, L(chkInklOhneBerechnung) + Wd(chkInklOhneBerechnung));
        top(chkInklNieFakturiert, T(chkSelection[5]));
        height(chkInklNieFakturiert, 315);
        // 15 year picker under the row of category 5
        left(ctlNumPickerAufJahr, L(chkSelection[5]) + 276);
        width(ctlNumPickerAufJahr, 2400);
        top(ctlNumPickerAufJahr, T(chkSelection[5]) + Ht(chkSelection[5]) + 30);
        height(ctlNumPickerAufJahr, 315);
        attempt([&] { ctlNumPickerAufJahr->setWidthLabel(1650); });
        // 16 the grid takes the rest of the working frame
        top(ctlBrowser, T(fraUmstellung) + Ht(fraUmstellung) + 200);
        left(ctlBrowser, 200);
        width(ctlBrowser, Wd(fraSystem) - 400);
        height(ctlBrowser, H - (T(fraUmstellung) + Ht(fraUmstellung) + 200) - (Ht(pbHeadline) + 40) - 755);
        // 17 - 19 buttons
        width(cmdFertig, 1215);
        height(cmdFertig, 315);
        left(cmdFertig, W - 200 - 1215);
        top(cmdFertig, H - 200 - 315);
        width(cmdCancel, 1215);
        height(cmdCancel, 315);
        left(cmdCancel, W - 400 - 2430);
        top(cmdCancel, H - 200 - 315);
        width(cmdLog, 1215);
        height(cmdLog, 315);
        left(cmdLog, 200);
        top(cmdLog, T(cmdFertig));
        width(cmdUmstellungen, 1455);
        height(cmdUmstellungen, 315);
        left(cmdUmstellungen, 200 + 1215 + 200);
        top(cmdUmstellungen, T(cmdFertig));
        height(lblFertigHinweis, 315);
        left(lblFertigHinweis, 200 + 1215 + 200 + 1455 + 200);
        width(lblFertigHinweis, (W - 400 - 2430) - 200 - (200 + 1215 + 200 + 1455 + 200));
        top(lblFertigHinweis, T(cmdFertig));
        // 20, 21 lines above the buttons
        lDesignGrey2->setX1(0);
        lDesignGrey2->setX2(Wd(pbHeadline));
        lDesignGrey2->setY1(H - 200 - 315 - 40 - 200);
        lDesignGrey2->setY2(H - 200 - 315 - 40 - 200);
        lDesignWhite2->setX1(lDesignGrey2->X1());
        lDesignWhite2->setX2(lDesignGrey2->X2());
        lDesignWhite2->setY1(lDesignGrey2->Y1() + 20);
        lDesignWhite2->setY2(lDesignGrey2->Y2() + 20);

        QCoreApplication::processEvents(); // repaint before returning
    } while (mbResizeAgain);
    mbInResize = false;
}

void frmKanzleiumstellung::fitToScreen()
{
    QScreen *s = screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    // The window manager's frame is not known before the window is shown: room for a title
    // bar and a border is kept free.
    const int border = 8;
    const int titleBar = std::max(32, 2 * QFontMetrics(font()).height());
    const QSize room(area.width() - 2 * border, area.height() - titleBar - border);
    if (room.width() <= 0 || room.height() <= 0)
        return;
    Twips::setZoom(1.0);
    const QSize minimum(Twips::toPixelsX(this, MinInnerWidth), Twips::toPixelsY(this, MinInnerHeight));
    const double zoom =
        std::min({1.0, double(room.width()) / minimum.width(), double(room.height()) / minimum.height()});
    if (zoom < 1.0) {
        Twips::setZoom(zoom);
        for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(lblHeadlineTopic)}) {
            QFont f = w->font();
            f.setPointSizeF(f.pointSizeF() * zoom);
            w->setFont(f);
            if (w == this)
                QApplication::setFont(f);
        }
        // Everything placed in twips again, at the new scale.
        for (QWidget *c : findChildren<QWidget *>())
            if (c->property("vkTwipsLeft").isValid())
                TwipsGeometry::apply(c);
    }
    setMinimumSize(Twips::toPixelsX(this, MinInnerWidth), Twips::toPixelsY(this, MinInnerHeight));
    const double width = std::min(DesignWidth, Twips::fromPixels(room.width(), Twips::dpiX(this)));
    const double height = std::min(DesignHeight, Twips::fromPixels(room.height(), Twips::dpiY(this)));
    setInnerSizeTwips(width, height);
    // Centred in the available area, frame included.
    move(area.left() + std::max(0, (area.width() - this->width() - 2 * border) / 2),
         area.top() + std::max(0, (area.height() - this->height() - titleBar - border) / 2));
}

void frmKanzleiumstellung::offsetForSecondInstance()
{
    QScreen *s = screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    // A title bar and a half down and to the right: the first window's title and its buttons
    // stay visible.
    const int step = 3 * std::max(16, QFontMetrics(font()).height());
    const QPoint to(std::min(pos().x() + step, std::max(area.left(), area.right() + 1 - width())),
                    std::min(pos().y() + step, std::max(area.top(), area.bottom() + 1 - height())));
    move(to == pos() ? QPoint(std::max(area.left(), pos().x() - step), std::max(area.top(), pos().y() - step)) : to);
}

// ---- Keys -----------------------------------------------------------------------------------

// Keys that no control took come here. A focused push button takes Enter itself (autoDefault),
// and so do the entry fields, so an Enter that arrives here is one for the default button.
void frmKanzleiumstellung::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Escape: {
            // The viewer opens when the key is let go, and only for a press that the window had
            // to itself: not one held down, not one that a dialog, a popup or a preview's wait
            // took (their release comes here alone), not one just after such a thing ended.
            const bool forADialog = mtDialogClosed.isValid() && mtDialogClosed.elapsed() < EscapeAfterDialogMs;
            if (!event->isAutoRepeat()) {
                mbEscapePressed = !forADialog;
                mtEscapePressed.start();
            }
            event->accept();
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A check box with the focus takes the Enter and does nothing with it: a clerk who ticks
            // boxes with the keyboard must not start a run by the way.
            if (!qobject_cast<QAbstractButton *>(focusWidget()) && cmdFertig->isEnabled() && cmdFertig->isVisible())
                cmdFertig->click();
            event->accept();
            return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void frmKanzleiumstellung::escapeReleased()
{
    const bool pressedHere = std::exchange(mbEscapePressed, false);
    // A dialog or popup closed, or a preview's wait ended, while the key was down.
    const bool closedMeanwhile =
        mtDialogClosed.isValid() && mtEscapePressed.isValid() && mtDialogClosed.elapsed() <= mtEscapePressed.elapsed();
    if (pressedHere && !closedMeanwhile && cmdLog->isEnabled() && cmdLog->isVisible())
        cmdLog->click();
}

bool frmKanzleiumstellung::eventFilter(QObject *watched, QEvent *event)
{
    // An Escape pressed in another window of the program belongs to that window. Its release is
    // taken here, before any control of the window sees it (an entry field would take it).
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto *w = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::KeyPress && w && w->window() != this)
            mbEscapePressed = false;
        if (event->type() == QEvent::KeyRelease && w && w->window() == this && !key->isAutoRepeat()
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && mbEscapePressed)
            escapeReleased();
    }
    if (event->type() == QEvent::Hide && watched != this) {
        const auto *w = qobject_cast<QWidget *>(watched);
        // Any other window of the program: a dialog, a popup, the protocol viewer itself.
        if (w && w->isWindow() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::SplashScreen)
            mtDialogClosed.start();
    }
    return QWidget::eventFilter(watched, event);
}
