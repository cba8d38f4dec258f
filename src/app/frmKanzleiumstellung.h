#pragma once

#include "Line.h"
#include "TwipsGeometry.h"
#include "components/SelectionField.h"
#include "components/ctlBrowser.h"
#include "components/ctlNumPicker.h"

// The control classes, so that every part of the window can use its members directly.
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>

// The program's one window. This header declares the controls and the layout; the window's
// procedures (start-up and shutdown, protocol, guards, previews, changeover) are declared
// further down by their parts and defined in their own .cpp files.
//
// Every control carries its member name as objectName ("cmdShowData_0" … for the control
// arrays), so tests find them with findChild. Positions and sizes are twips in the control's
// container and live in TwipsGeometry; Form_Resize arranges them whenever the window gets a
// new size (also when it is minimised or restored).
//
// Keys: Enter clicks cmdFertig ("Ausführen") while it is enabled, unless the focus stands on
// another button, which then takes the Enter itself; Escape clicks cmdLog ("&Log anzeigen").
class frmKanzleiumstellung : public QWidget {
    Q_OBJECT
public:
    static constexpr double DesignWidth = 17400;   // inner area when the window opens, twips
    static constexpr double DesignHeight = 11700;
    static constexpr int CategoryCount = 7;

    explicit frmKanzleiumstellung(QWidget *parent = nullptr);
    ~frmKanzleiumstellung() override;

    // ---- Controls ------------------------------------------------------------------------
    // Header band.
    QWidget *pbHeadline = nullptr;
    QLabel *imgHeadline = nullptr;
    QLabel *lblHeadlineTopic = nullptr;
    QLabel *lblHeadlineInfo = nullptr;
    Line *lDesignGrey = nullptr;
    Line *lDesignWhite = nullptr;
    // Working area.
    QFrame *fraSystem = nullptr;
    QGroupBox *fraUmstellung = nullptr;
    SelectionField *ctlKanzleiVon = nullptr;
    SelectionField *ctlKanzleiAuf = nullptr;
    SelectionField *ctlMandant = nullptr;
    QCheckBox *chkPapierkorb = nullptr;
    QCheckBox *chkMandantBis = nullptr;
    QCheckBox *chkDatensicherung = nullptr;
    QGroupBox *fraOptions = nullptr;
    std::array<QPushButton *, CategoryCount> cmdShowData{};
    std::array<QCheckBox *, CategoryCount> chkSelection{};
    QCheckBox *chkInklbeendVP = nullptr;
    QCheckBox *chkInklBeendSA = nullptr;
    QCheckBox *chkInklOhneBerechnung = nullptr;
    QCheckBox *chkInklNieFakturiert = nullptr;
    ctlNumPicker *ctlNumPickerAufJahr = nullptr;
    ::ctlBrowser *ctlBrowser = nullptr;
    // Bottom band.
    QPushButton *cmdLog = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdFertig = nullptr;
    Line *lDesignGrey2 = nullptr;
    Line *lDesignWhite2 = nullptr;

    // ---- Layout --------------------------------------------------------------------------
    // The window's resize handler: arranges the controls for the current inner size. Runs on
    // every resize event and on minimising and restoring; public so that tests can run it.
    void Form_Resize();
    // The inner size in twips, 0 × 0 while the window is minimised.
    double ScaleWidth() const;
    double ScaleHeight() const;
    // Sets the inner size in twips; the window keeps these exact figures (rather than the
    // rounded pixels) as long as the user does not resize it.
    void setInnerSizeTwips(double width, double height);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();
    double innerTwips(int pixels, double stored, double dpi) const;

    double m_innerWidth = DesignWidth;
    double m_innerHeight = DesignHeight;
    bool m_inResize = false;
    bool m_resizeAgain = false;
};
