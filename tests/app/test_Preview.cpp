// The previews in the real window: the "Daten anzeigen" buttons, the office list at start-up
// and the order card behind a double click in the order preview.
#include "StartupFixture.h"
#include "support/ErrorOf.h"
#include "support/SeedPreviewRows.h"

#include "grid/BrowserModel.h"
#include "preview/PreviewStatements.h"
#include "widgets/OrderCard.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace {

namespace PS = PreviewStatements;

// Drives the started window with real mouse events and then reads back what it left behind: the
// grid's rows and settings, the protocol, the shown message boxes and the problem reports. A test
// starts the window, presses preview buttons, and compares the first grid column or double-clicks
// a row to reach the order card. The creator behind ICAuftrag is static state shared by the tests,
// so a test that replaces it relies on the fixture to put it back.
class Preview : public StartupFixture {
protected:
    void TearDown() override
    {
        // The creators set below capture locals of their test by reference. An empty creator goes
        // in here so that no later test calls one whose captures are gone.
        ComponentFactory<ICAuftrag>::setCreator({});
        StartupFixture::TearDown();
    }

    // A started window with office 1 as source and office 2 as target.
    frmKanzleiumstellung &started(bool chooseOffices = true)
    {
        frmKanzleiumstellung &f = window();
        f.Form_Load();
        EXPECT_FALSE(f.isUnloaded());
        if (chooseOffices) {
            EXPECT_TRUE(f.ctlKanzleiVon->selectNr(1));
            EXPECT_TRUE(f.ctlKanzleiAuf->selectNr(2));
        }
        return f;
    }

    // Returns nothing because the ASSERT macros need a void function. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    static void click(frmKanzleiumstellung &f, int index)
    {
        QPushButton *b = f.cmdShowData[index];
        ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << "cmdShowData_" << index;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The first column of the rows the grid shows.
    static QString gridKeys(frmKanzleiumstellung &f)
    {
        // Keys are joined in model order, so comparing with a string such as "1,2,3,4" checks the
        // sorting as well as the content. An empty grid gives an empty string.
        QStringList keys;
        BrowserModel *m = f.ctlBrowser->model();
        for (int r = 0; r < m->rowCount(); ++r)
            keys << m->data(m->index(r, 0)).toString();
        return keys.join(',');
    }

    static void doubleClickRow(frmKanzleiumstellung &f, int row)
    {
        QTableView *view = f.ctlBrowser->view();
        const QModelIndex index = view->model()->index(row, 0);
        ASSERT_TRUE(index.isValid());
        // visualRect is in viewport coordinates, so a row outside the visible part has to be
        // scrolled in before its centre can be hit.
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        // The item view accepts a double click only on the index that was pressed before it, hence
        // the single click at the same point. Both go to the viewport, which is where an item view
        // receives its mouse events.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
};

// The rows of the preset window, in the order the grid shows them.
const auto &kPresetRows = kSeedPresetPreviewRows;

TEST_F(Preview, EachButtonShowsItsRowsAndHandsTheGridItsSettings)
{
    frmKanzleiumstellung &f = started();
    EXPECT_EQ(f.ctlBrowser->BrowserFlags(), 0); // the office list leaves it alone
    EXPECT_EQ(f.ctlBrowser->LayoutKey(), "VemoKanzleiumstellungKanzleien");

    // Only the source office is set. The comparison below therefore also proves that the defaults
    // of SelectionInput match the options of an untouched window.
    SelectionInput preset;
    preset.mlKanzleiVon = 1;
    for (int i = 0; i < PS::CategoryCount; ++i) {
        SCOPED_TRACE(i);
        click(f, i);
        // The expected statement comes from the same builder the previews are named after, so it
        // proves that the window passes on the right input. Whether the statement finds the right
        // rows is checked separately against kPresetRows.
        const QString sql = PS::build(i, preset);
        EXPECT_EQ(f.mlShowData, i);
        EXPECT_EQ(f.mlKanzleiVon, 1);
        EXPECT_EQ(f.mlKanzleiAuf, 2);
        EXPECT_TRUE(f.malManIds.isEmpty());
        EXPECT_EQ(gridKeys(f), kPresetRows[i]);
        EXPECT_EQ(f.ctlBrowser->BrowserFlags(), 32);
        EXPECT_EQ(f.ctlBrowser->MitarbeiterId(), 11);
        EXPECT_EQ(f.ctlBrowser->ModulId(), 0);
        EXPECT_EQ(f.ctlBrowser->LayoutKey(), PS::layoutKey(i));
        EXPECT_EQ(f.ctlBrowser->Sql(), sql);
        EXPECT_EQ(protocol().last(), "1|" + PS::procName(i) + "|" + sql);
    }
    EXPECT_TRUE(MessageBoxService::shown().isEmpty());
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
}

TEST_F(Preview, SelectionOptionsAndYearArePickedUpOnEveryClickAndATargetIsNotNeeded)
{
    frmKanzleiumstellung &f = started(false);
    ASSERT_TRUE(f.ctlKanzleiVon->selectNr(1));
    click(f, PS::Auftrage);
    EXPECT_EQ(gridKeys(f), kPresetRows[PS::Auftrage]);
    // No target was chosen, which reads as 0 and does not stop the preview.
    EXPECT_EQ(f.mlKanzleiAuf, 0);

    // Client 101 only, orders without calculation included, every year.
    ASSERT_TRUE(f.ctlMandant->selectNr(10101));
    f.chkInklOhneBerechnung->setChecked(true);
    // Year 0 switches the lower bound off: the statement then has no "dlJahr >=" condition, and
    // the order 5010 of 1999 appears.
    f.ctlNumPickerAufJahr->setValue(0);
    click(f, PS::Auftrage);
    // The picker is addressed by the client number 10101, while the selection carries the client's
    // id 101.
    EXPECT_EQ(f.malManIds, ClientIds{101});
    // Only the set of orders matters here, so the keys are sorted first. As text this equals
    // numeric order because the keys all have four digits.
    QStringList keys = gridKeys(f).split(',');
    keys.sort();
    EXPECT_EQ(keys.join(','), "5006,5007,5010,5011");
    // A greyed box counts as ticked, too.
    f.chkInklNieFakturiert->setTristate(true);
    f.chkInklNieFakturiert->setCheckState(Qt::PartiallyChecked);
    f.ctlMandant->clearSelection();
    click(f, PS::Auftrage);
    EXPECT_TRUE(gridKeys(f).split(',').contains("5008")); // never invoiced
    EXPECT_TRUE(gridKeys(f).split(',').contains("5010")); // 1999

    QStringList entries = protocol().filter("|mShowAuftrage|");
    EXPECT_EQ(entries.size(), 3);
    // Entry 1 belongs to the second click, the one with client 101 selected and the year at 0.
    EXPECT_TRUE(entries[1].contains("tAuftrag.flMandant in (101)"));
    EXPECT_FALSE(entries[1].contains("dlJahr >=")) << entries[1].toStdString();
}

TEST_F(Preview, WithoutASourceOfficeItWarnsAndLeavesTheGridAsItWas)
{
    frmKanzleiumstellung &f = started(false);
    ASSERT_TRUE(f.ctlKanzleiAuf->selectNr(2));
    const int entries = protocol().size();
    click(f, PS::FaktNichtVerrechneteVorschuesse);

    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    const auto box = MessageBoxService::last();
    EXPECT_EQ(box.text, "Anzeige nicht möglich.  \r\nWählen Sie die Kanzlei von der umgestellt werden soll.");
    EXPECT_EQ(box.title, "Vemo Kanzleiumstellung");
    EXPECT_EQ(box.icon, MessageBoxService::Warning);
    EXPECT_EQ(box.buttons, MessageBoxService::Buttons(MessageBoxService::Ok));
    // The refusal comes after both offices were read, so the target is already 2, but before the
    // preview is noted as the shown one.
    EXPECT_EQ(f.mlShowData, -1);
    EXPECT_EQ(f.mlKanzleiVon, 0);
    EXPECT_EQ(f.mlKanzleiAuf, 2);
    EXPECT_EQ(gridKeys(f), "1,2,3,4"); // still the office list
    EXPECT_EQ(protocol().size(), entries);
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
}

TEST_F(Preview, AFailingPreviewEndsInTheProblemReportWithItsNameAndStatement)
{
    frmKanzleiumstellung &f = started();
    // The right is taken from the role the program works under, so the statement itself is built
    // normally and fails only when the grid runs it.
    db.exec("REVOKE SELECT ON dbo.V_TLX_Kundenliste FROM " + db.appRole());
    click(f, PS::Kunden);

    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    const auto &report = BSErrorClass::reports().first();
    SelectionInput in;
    in.mlKanzleiVon = 1;
    const QString sql = PS::mShowKunden(in);
    EXPECT_TRUE(refusedForWantOfARight(report.description)) << report.description.toStdString();
    EXPECT_TRUE(report.description.endsWith("\r\n\r\n" + sql)) << report.description.toStdString();
    // The source lists the call path from the inside out: mShowKunden stands on an earlier line,
    // and the button's handler cmdShowData_Click is last.
    EXPECT_TRUE(report.source.contains(".frmKanzleiumstellung.mShowKunden\r\n")) << report.source.toStdString();
    EXPECT_TRUE(report.source.endsWith(".frmKanzleiumstellung.cmdShowData_Click")) << report.source.toStdString();
    EXPECT_EQ(protocol().last(), "1|mShowKunden|" + sql); // written before the grid ran it
    // The failed preview still counts as the current one, with an empty grid instead of the
    // previous rows.
    EXPECT_EQ(f.mlShowData, PS::Kunden);
    EXPECT_EQ(f.ctlBrowser->model()->rowCount(), 0);

    // The next preview works again.
    click(f, PS::Mandanten);
    EXPECT_EQ(gridKeys(f), kPresetRows[PS::Mandanten]);
}

TEST_F(Preview, DoubleClickOpensTheOrderCardOnlyInTheOrderPreview)
{
    frmKanzleiumstellung &f = started();
    doubleClickRow(f, 0); // office list
    click(f, PS::Mandanten);
    doubleClickRow(f, 0);
    // Neither the office list nor another preview may even create the card object, let alone open
    // a card.
    EXPECT_FALSE(f.moAk);
    EXPECT_EQ(CAuftrag::lastOpenedCard(), nullptr);

    click(f, PS::Auftrage);
    doubleClickRow(f, 1);
    ASSERT_TRUE(f.moAk);
    OrderCardWindow *card = CAuftrag::lastOpenedCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->orderId(), 5006);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->value("Mandant"), QStringLiteral("10101 Größl"));

    // The same object serves the next double click, also after another preview.
    const ICAuftrag *first = f.moAk.get();
    click(f, PS::Kunden);
    click(f, PS::Auftrage);
    doubleClickRow(f, 4);
    EXPECT_EQ(f.moAk.get(), first);
    EXPECT_EQ(CAuftrag::lastOpenedCard()->orderId(), 5015);
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
}

// Records the calls and answers a parameter count of its choice.
struct FakeOrderCard : ICAuftrag {
    // The record belongs to the test, because the fake itself is handed over in a unique_ptr. The
    // fake writes to it through the pointer.
    struct Calls {
        int initialize = 0;
        QList<QVector<qint32>> shown;
    };
    Calls *calls;
    // Used as the highest index, not as a length: 5 leads to six elements, 0 to 5, as the expected
    // vectors below show.
    qint32 count;
    FakeOrderCard(Calls *c, qint32 n) : calls(c), count(n) {}
    void Initialize(QObject *reference, qint32 mode) override
    {
        EXPECT_EQ(reference, nullptr);
        EXPECT_EQ(mode, 2);
        ++calls->initialize;
    }
    qint32 GetParameterCount() override { return count; }
    QVariant ShowAuftrag(QVector<qint32> &p) override
    {
        calls->shown << p;
        return {};
    }
    void Terminate() override {}
};

TEST_F(Preview, OrderCardIsCreatedOnceInitialisedOnceAndGetsItsIdInElement3)
{
    FakeOrderCard::Calls calls;
    int creations = 0;
    ComponentFactory<ICAuftrag>::setCreator([&]() -> std::unique_ptr<ICAuftrag> {
        // The first call throws like a component that cannot be created; later calls deliver the
        // fake.
        if (++creations == 1)
            throw VbError(ErrNo::ComponentCreate, "Objekterstellung durch ActiveX-Komponente nicht möglich");
        return std::make_unique<FakeOrderCard>(&calls, 5);
    });
    frmKanzleiumstellung &f = started();
    click(f, PS::Auftrage);

    // The first creation fails: reported with the diagnosis as statement, nothing kept.
    doubleClickRow(f, 0);
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    EXPECT_EQ(BSErrorClass::reports()[0].number, ErrNo::ComponentCreate);
    EXPECT_TRUE(BSErrorClass::reports()[0].description.contains(
        "QVRkAuftragskarte.dll: Set moAk = New QVRkAuftragskarte.CAuftrag"))
        << BSErrorClass::reports()[0].description.toStdString();
    EXPECT_TRUE(BSErrorClass::reports()[0].source.endsWith(".frmKanzleiumstellung.ctlBrowser_DblClick"));
    // Because nothing was kept, the next double click tries the creation again.
    EXPECT_FALSE(f.moAk);

    doubleClickRow(f, 0);
    doubleClickRow(f, 2);
    // Three double clicks make two creations: the failed one and the one whose object serves both
    // remaining clicks. Initialize therefore runs once.
    EXPECT_EQ(creations, 2);
    EXPECT_EQ(calls.initialize, 1);
    ASSERT_EQ(calls.shown.size(), 2);
    // Row 0 of the order preview is order 5011 and row 2 is 5017; all other elements stay 0.
    EXPECT_EQ(calls.shown[0], (QVector<qint32>{0, 0, 0, 5011, 0, 0}));
    EXPECT_EQ(calls.shown[1], (QVector<qint32>{0, 0, 0, 5017, 0, 0}));
    EXPECT_EQ(BSErrorClass::reports().size(), 1);
}

TEST_F(Preview, AParameterListWithoutElement3IsReportedAndOpensNothing)
{
    FakeOrderCard::Calls calls;
    // With 2 the list has the elements 0 to 2, so there is no element 3 to take the order id.
    ComponentFactory<ICAuftrag>::setCreator([&] { return std::make_unique<FakeOrderCard>(&calls, 2); });
    frmKanzleiumstellung &f = started();
    click(f, PS::Auftrage);
    doubleClickRow(f, 0);
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    EXPECT_EQ(BSErrorClass::reports()[0].number, ErrNo::SubscriptOutOfRange);
    // The error arises while the list is filled, after Initialize and before ShowAuftrag.
    EXPECT_TRUE(calls.shown.isEmpty());
    EXPECT_EQ(calls.initialize, 1);
}

TEST_F(Preview, WithoutTheOfficeListTheWindowSaysSoAndCloses)
{
    // Revoked before Form_Load, which reads the office list from this view. The test calls
    // window() directly because started() expects a window that stays open.
    db.exec("REVOKE SELECT ON dbo.V_QVR_System_Stammdaten_Kanzleien FROM " + db.appRole());
    frmKanzleiumstellung &f = window();
    f.Form_Load();
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_EQ(MessageBoxService::last().text,
              "Anmeldung am SQL-Server nicht möglich. Fehlende oder falsche Zugriffsrechte");
    EXPECT_EQ(MessageBoxService::last().icon, MessageBoxService::Information);
    EXPECT_EQ(MessageBoxService::last().title, QCoreApplication::applicationName());
    EXPECT_TRUE(f.isUnloaded());
    // This failure ends in the plain message above and not in a problem report as well.
    EXPECT_TRUE(BSErrorClass::reports().isEmpty());
}

} // namespace
