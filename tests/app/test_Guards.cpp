#include "app/frmKanzleiumstellung.h"
#include "suite/AEProtokollClass.h"
#include "suite/Clock.h"
#include "suite/ProtocolFormat.h"
#include "widgets/BSErrorClass.h"
#include "widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The window as the user finds it after start-up, with a protocol in a temporary directory;
// no database is needed for the selection and the check boxes.
class Guards : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxService::setTestMode(true);
        BSErrorClass::clearReports();
        auto p = std::make_unique<AEProtokollClass>();
        p->SetDirectory(dir.path());
        p->SetFileName("guards");
        p->SetActive(true);
        w.moProtokoll = std::move(p);
    }
    void TearDown() override { MessageBoxService::setTestMode(false); }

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
        for (qint32 id : ids)
            out.append({id, id + 10000, QStringLiteral("Mandant %1").arg(id), {}});
        return out;
    }
    void leaveClientField()
    {
        qint16 cancel = 0;
        w.ctlMandant_Validate(cancel);
        EXPECT_EQ(cancel, 0);
    }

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
        EXPECT_EQ(w.fGetManIds(), QString(c.expected));
    }
}

TEST_F(Guards, ChoosingClientsFixesTheTwoFilterBoxesAndRemovingTheChoiceFreesThem)
{
    w.chkPapierkorb->setChecked(true);
    ASSERT_TRUE(w.mbPapierkorb);
    ASSERT_FALSE(w.mbMandantBis);

    w.ctlMandant->selectEntries(clients({101, 103}));
    leaveClientField();
    EXPECT_EQ(w.msManIds, "101,103");
    EXPECT_FALSE(w.chkPapierkorb->isChecked());
    EXPECT_FALSE(w.chkPapierkorb->isEnabled());
    EXPECT_TRUE(w.chkMandantBis->isChecked());
    EXPECT_FALSE(w.chkMandantBis->isEnabled());
    EXPECT_FALSE(w.mbPapierkorb);
    EXPECT_TRUE(w.mbMandantBis);

    w.ctlMandant->clearSelection();
    leaveClientField();
    EXPECT_EQ(w.msManIds, "");
    EXPECT_TRUE(w.chkPapierkorb->isEnabled());
    EXPECT_TRUE(w.chkMandantBis->isEnabled());
    EXPECT_FALSE(w.chkPapierkorb->isChecked()); // the ticks stay as the choice left them
    EXPECT_TRUE(w.chkMandantBis->isChecked());
    EXPECT_FALSE(w.mbPapierkorb);
    EXPECT_TRUE(w.mbMandantBis);
    EXPECT_TRUE(protocol().isEmpty());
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
    EXPECT_EQ(protocol(), (QStringList{
                              "1|Datensicherung|Datensicherung wurde erstellt: = Ja",
                              "1|Datensicherung|Datensicherung wurde erstellt: = Nein",
                              "1|Datensicherung|Datensicherung wurde erstellt: = Ja",
                              "1|Datensicherung|Datensicherung wurde erstellt: = Nein",
                          }));
}

TEST_F(Guards, AFailingProtocolEndsInTheReportAfterExecuteFollowedTheBox)
{
    w.moProtokoll.reset();
    w.chkDatensicherung->click();
    EXPECT_TRUE(w.cmdFertig->isEnabled());
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    const QString source = BSErrorClass::reports().at(0).source;
    EXPECT_TRUE(source.contains("mWriteProtocol")) << source.toStdString();
    EXPECT_TRUE(source.contains("chkDatensicherung_Click")) << source.toStdString();
}

} // namespace
