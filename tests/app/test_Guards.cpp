/*
 * Drives the main form without a database and checks how its client selection, filter boxes,
 * backup box and Execute button depend on one another. The fixture gives each test a fresh form
 * whose protocol goes to a temporary directory, and puts message boxes into test mode. Tests act
 * on the widgets, then compare the form's public flags and id list with the widget states. What
 * was protocolled is read back from the file on disk, and errors are looked up in the static
 * report list, which is emptied before each test.
 */
#include "app/frmKanzleiumstellung.h"
#include "suite/AEProtokollClass.h"
#include "suite/Clock.h"
#include "suite/ProtocolFormat.h"
#include "suite/SelectionRules.h"
#include "widgets/BSErrorClass.h"
#include "widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The window as the user finds it after start-up, with a protocol in a temporary directory;
// no database is needed for the selection and the check boxes.
class Guards : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test mode and the report list are static and outlive a single test, so both are set
        // here; a report left by an earlier test would upset the checks for none or exactly one.
        MessageBoxService::setTestMode(true);
        BSErrorClass::clearReports();
        auto p = std::make_unique<AEProtokollClass>();
        p->SetDirectory(dir.path());
        p->SetFileName("guards");
        p->SetActive(true);
        // The form owns the protocol from here on, so a test can take it away by resetting this
        // member.
        w.moProtokoll = std::move(p);
    }
    void TearDown() override { MessageBoxService::setTestMode(false); }

    // Reads the file back as "kind|first text|second text" per entry; a missing text becomes an
    // empty string, and further texts are dropped.
    QStringList protocol() const
    {
        QStringList out;
        for (const ProtocolEntry &e : ProtocolFormat::readFile(dir.path() + "/guards.log"))
            out.append(QString::number(e.kind) + "|" + e.texts.value(0) + "|" + e.texts.value(1));
        return out;
    }
    static QList<SelectionEntry> clients(std::initializer_list<qint32> ids)
    {
        QList<SelectionEntry> out;
        // The number is the id plus 10000, so id 101 gets number 10101 and a mix-up of the two
        // would show in the id list.
        for (qint32 id : ids)
            out.append({id, id + 10000, QStringLiteral("Mandant %1").arg(id), {}});
        return out;
    }
    // Calls the field's validation directly instead of moving the focus, and expects it not to
    // hold the user in the field.
    void leaveClientField()
    {
        qint16 cancel = 0;
        w.ctlMandant_Validate(cancel);
        EXPECT_EQ(cancel, 0);
    }

    // Declared before the form so that it is destroyed after it: the form and its protocol are
    // gone when the directory is removed.
    QTemporaryDir dir;
    frmKanzleiumstellung w;
};

TEST_F(Guards, IdListFollowsTheClientSelection)
{
    struct Case {
        const char *name;
        std::initializer_list<qint32> chosen;
        const char *expected;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"one", {42}, "42"},
        {"several_in_list_order_with_duplicates", {12, 7, 12}, "12,7,12"},
        {"two", {101, 102}, "101,102"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.ctlMandant->selectEntries(clients(c.chosen));
        EXPECT_EQ(SelectionRules::idListText(w.fGetManIds(), "Test"), QString(c.expected));
        // Order and duplicates must survive: choosing 12, 7, 12 gives three ids, not two.
        EXPECT_EQ(w.fGetManIds(), ClientIds(c.chosen));
    }
}

TEST_F(Guards, ChoosingClientsFixesTheTwoFilterBoxesAndRemovingTheChoiceFreesThem)
{
    // Starts with the opposite of what a choice enforces, so that both flags have to change below.
    w.chkPapierkorb->setChecked(true);
    ASSERT_TRUE(w.mbPapierkorb);
    ASSERT_FALSE(w.mbMandantBis);

    w.ctlMandant->selectEntries(clients({101, 103}));
    leaveClientField();
    EXPECT_EQ(w.malManIds, ClientIds({101, 103}));
    EXPECT_FALSE(w.chkPapierkorb->isChecked());
    EXPECT_FALSE(w.chkPapierkorb->isEnabled());
    EXPECT_TRUE(w.chkMandantBis->isChecked());
    EXPECT_FALSE(w.chkMandantBis->isEnabled());
    EXPECT_FALSE(w.mbPapierkorb);
    EXPECT_TRUE(w.mbMandantBis);

    w.ctlMandant->clearSelection();
    leaveClientField();
    EXPECT_TRUE(w.malManIds.isEmpty());
    EXPECT_TRUE(w.chkPapierkorb->isEnabled());
    EXPECT_TRUE(w.chkMandantBis->isEnabled());
    EXPECT_FALSE(w.chkPapierkorb->isChecked()); // the ticks stay as the choice left them
    EXPECT_TRUE(w.chkMandantBis->isChecked());
    EXPECT_FALSE(w.mbPapierkorb);
    EXPECT_TRUE(w.mbMandantBis);
    EXPECT_TRUE(protocol().isEmpty());
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
}

// "Leeren" (the button beside the name, or Entf in the field) clears a choice of several clients
// and runs the field's leave logic at once: the id list is empty and the two boxes are free.
TEST_F(Guards, LeerenClearsAChoiceOfSeveralClientsAndRunsTheLeaveLogic)
{
    // Child widgets count as visible only in a shown window, and the clear button's visibility is
    // checked below.
    w.show();
    const QList<std::pair<const char *, std::function<void()>>> ways = {
        {"Knopf", [&] { QTest::mouseClick(w.ctlMandant->clearButton(), Qt::LeftButton); }},
        {"Entf", [&] { QTest::keyClick(w.ctlMandant->numberEdit(), Qt::Key_Delete); }},
    };
    for (const auto &[name, leeren] : ways) {
        SCOPED_TRACE(name);
        w.ctlMandant->selectEntries(clients({101, 103, 105}));
        leaveClientField();
        ASSERT_FALSE(w.chkPapierkorb->isEnabled());
        ASSERT_TRUE(w.ctlMandant->clearButton()->isVisible());
        EXPECT_TRUE(w.ctlMandant->nameEdit()->text().startsWith("3 Einträge: "));
        w.ctlMandant->numberEdit()->setFocus();
        // No leaveClientField() follows: clearing alone has to empty the id list and free the
        // boxes.
        leeren();
        EXPECT_TRUE(w.malManIds.isEmpty());
        EXPECT_TRUE(w.ctlMandant->SelectedIds().isEmpty());
        EXPECT_EQ(w.ctlMandant->nameEdit()->text(), "");
        EXPECT_TRUE(w.chkPapierkorb->isEnabled());
        EXPECT_TRUE(w.chkMandantBis->isEnabled());
        EXPECT_FALSE(w.ctlMandant->clearButton()->isVisible());
    }
    // Entf in a number being typed deletes a digit, as anywhere else.
    w.ctlMandant->numberEdit()->setText("101");
    // With the cursor in front, Delete takes the first digit, turning "101" into "01".
    w.ctlMandant->numberEdit()->setCursorPosition(0);
    QTest::keyClick(w.ctlMandant->numberEdit(), Qt::Key_Delete);
    EXPECT_EQ(w.ctlMandant->numberEdit()->text(), "01");
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
}

TEST_F(Guards, FilterFlagsFollowTheirBoxes)
{
    w.chkMandantBis->setChecked(true);
    EXPECT_TRUE(w.mbMandantBis);
    w.chkMandantBis->setChecked(false);
    EXPECT_FALSE(w.mbMandantBis);
    w.chkPapierkorb->click();
    EXPECT_TRUE(w.mbPapierkorb);
    w.chkPapierkorb->click();
    EXPECT_FALSE(w.mbPapierkorb);
}

TEST_F(Guards, TheBackupBoxGuardsExecuteAndEveryChangeIsProtocolled)
{
    ASSERT_FALSE(w.cmdFertig->isEnabled());
    w.chkDatensicherung->click();
    EXPECT_TRUE(w.cmdFertig->isEnabled());
    w.chkDatensicherung->click();
    EXPECT_FALSE(w.cmdFertig->isEnabled());
    w.chkDatensicherung->setChecked(true);
    w.chkDatensicherung->setChecked(true); // the same value again: nothing runs
    EXPECT_TRUE(w.cmdFertig->isEnabled());
    w.chkDatensicherung->setChecked(false);
    // Five settings of the box give four entries, because the repeated tick adds none.
    EXPECT_EQ(protocol(), (QStringList{
                              "1|Datensicherung|Datensicherung wurde erstellt: = Ja",
                              "1|Datensicherung|Datensicherung wurde erstellt: = Nein",
                              "1|Datensicherung|Datensicherung wurde erstellt: = Ja",
                              "1|Datensicherung|Datensicherung wurde erstellt: = Nein",
                          }));
}

TEST_F(Guards, AFailingProtocolEndsInTheReportAfterExecuteFollowedTheBox)
{
    // Without a protocol object the write behind the click fails. The button must still have
    // followed the box, and the single report must name both the writing method and the click
    // handler.
    w.moProtokoll.reset();
    w.chkDatensicherung->click();
    EXPECT_TRUE(w.cmdFertig->isEnabled());
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    const QString source = BSErrorClass::reports().at(0).source;
    EXPECT_TRUE(source.contains("mWriteProtocol")) << source.toStdString();
    EXPECT_TRUE(source.contains("chkDatensicherung_Click")) << source.toStdString();
}

} // namespace
