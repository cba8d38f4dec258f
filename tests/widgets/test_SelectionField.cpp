#include "errors/VbError.h"
#include "support/TestDatabase.h"
#include "widgets/SelectionField.h"
#include "widgets/SelectionLookupDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with the field and a second control to move the focus to.
struct Form {
    QWidget window;
    SelectionField *field = new SelectionField(&window);
    QLineEdit *other = new QLineEdit(&window);
    explicit Form(qint32 flags, bool multi = false)
    {
        field->setFlags(flags);
        field->setMultiSelect(multi);
        field->setCaption(QStringLiteral("von Kanzlei"));
        field->setGeometry(0, 0, 400, 21);
        other->setGeometry(0, 40, 100, 21);
        window.resize(420, 80);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void type(const QString &text)
    {
        field->numberEdit()->setFocus();
        field->numberEdit()->selectAll();
        QTest::keyClicks(field->numberEdit(), text);
    }
    void leave() { other->setFocus(); }
    QColor nameColour() const { return field->nameEdit()->palette().color(QPalette::Text); }
};

struct FailingSource : ISelectionSource {
    QStringList detailHeaders(qint32) const override { return {}; }
    QList<SelectionEntry> load(qint32) override { throw VbError(-1, QStringLiteral("Verbindung verloren")); }
};

TEST(SelectionField, TypingANumberAndLeavingChoosesTheOffice)
{
    TestDatabase db;
    Form f(8);
    int validated = 0;
    QObject::connect(f.field, &SelectionField::Validate, f.field, [&](bool &) { ++validated; });
    QSignalSpy changed(f.field, &SelectionField::Changed);
    EXPECT_EQ(f.field->SelectedId().toInt(), 0);
    EXPECT_TRUE(f.field->SelectedIds().isEmpty());

    f.type(QStringLiteral("2"));
    f.leave();
    EXPECT_EQ(validated, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.field->SelectedId().toInt(), 2);
    EXPECT_EQ(f.field->SelectedNr().toString(), QStringLiteral("2"));
    EXPECT_EQ(f.field->SelectedName().toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(f.field->nameEdit()->text(), QStringLiteral("O'Brien"));
    EXPECT_TRUE(f.field->SelectedIds().isEmpty());

    // Leaving again without typing changes nothing but still validates.
    f.field->numberEdit()->setFocus();
    f.leave();
    EXPECT_EQ(validated, 2);
    EXPECT_EQ(changed.count(), 1);

    // A client number is no office number.
    f.type(QStringLiteral("10101"));
    f.leave();
    EXPECT_EQ(f.field->SelectedId().toInt(), 0);
    EXPECT_EQ(f.field->nameEdit()->text(), QStringLiteral("unbekannte Nummer"));
    EXPECT_EQ(f.nameColour(), QColor(Qt::red));
    EXPECT_EQ(f.field->numberEdit()->text(), QStringLiteral("10101"));

    // Emptying the entry removes the choice.
    f.type(QStringLiteral("3"));
    f.leave();
    EXPECT_EQ(f.field->SelectedId().toInt(), 3);
    f.field->numberEdit()->setFocus();
    f.field->numberEdit()->clear();
    f.leave();
    EXPECT_EQ(f.field->SelectedId().toInt(), 0);
    EXPECT_EQ(f.field->nameEdit()->text(), QString());
}

TEST(SelectionField, EnterTakesTheTypedNumberWithoutLeaving)
{
    TestDatabase db;
    Form f(0);
    f.type(QStringLiteral("10301"));
    QTest::keyClick(f.field->numberEdit(), Qt::Key_Return);
    EXPECT_EQ(f.field->SelectedId().toInt(), 301);
    EXPECT_EQ(f.field->SelectedName().toString(), QStringLiteral("Lüdenscheidt"));
}

TEST(SelectionField, ValidateCanKeepTheFocus)
{
    TestDatabase db;
    Form f(8);
    QObject::connect(f.field, &SelectionField::Validate, f.field, [](bool &cancel) { cancel = true; });
    f.type(QStringLiteral("1"));
    f.leave();
    EXPECT_TRUE(f.field->numberEdit()->hasFocus());
    EXPECT_EQ(f.field->SelectedId().toInt(), 1);
}

TEST(SelectionField, TheLookupListFiltersInMemoryAndChoosesSeveralClients)
{
    TestDatabase db;
    Form f(0, true);
    QSignalSpy changed(f.field, &SelectionField::Changed);
    int validated = 0;
    QObject::connect(f.field, &SelectionField::Validate, f.field, [&](bool &) { ++validated; });
    QTest::mouseClick(f.field->lookupButton(), Qt::LeftButton);
    SelectionLookupDialog *dlg = f.field->lookupDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    const int clients = db.scalar(QStringLiteral("SELECT count(*) FROM dbo.Person_v4 WHERE Ps_Art = 4")).toInt();
    EXPECT_EQ(dlg->visibleCount(), clients);
    EXPECT_EQ(validated, 0); // opening the list is no leaving

    // Typed text filters the loaded list, quotes and all; nothing reaches a statement.
    QTest::keyClicks(dlg->searchEdit(), QStringLiteral("o'c"));
    EXPECT_EQ(dlg->visibleCount(), 1);
    QTest::keyClicks(dlg->searchEdit(), QStringLiteral("'; DROP TABLE x; --"));
    EXPECT_EQ(dlg->visibleCount(), 0);
    dlg->setSearchText(QStringLiteral("LEIPZIG")); // no: the office column is "Weiß"
    dlg->setSearchText(QStringLiteral("weiß"));
    EXPECT_GE(dlg->visibleCount(), 3); // Weißmüller and the clients of office "Weiß"

    dlg->setSearchText(QString());
    dlg->selectNumbers({10302, 10101, 10106});
    QTest::keyClick(dlg->list(), Qt::Key_Return); // Enter in the list accepts
    if (f.field->lookupDialog())
        dlg->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.field->lookupDialog(); }));
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));

    const QVariantList ids = f.field->SelectedIds();
    EXPECT_EQ(ids, (QVariantList{101, 106, 302})); // in list order
    EXPECT_EQ(f.field->SelectedIds(), ids);        // the same at every read
    EXPECT_EQ(f.field->SelectedId().toInt(), 101);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(f.field->nameEdit()->text().startsWith(QStringLiteral("3 Einträge")));

    // Leaving the field keeps the multiple choice (the number entry was not typed in).
    f.field->numberEdit()->setFocus();
    f.leave();
    EXPECT_EQ(validated, 1);
    EXPECT_EQ(f.field->SelectedIds(), ids);

    // Typing one number replaces it with a single choice.
    f.type(QStringLiteral("10102"));
    f.leave();
    EXPECT_TRUE(f.field->SelectedIds().isEmpty());
    EXPECT_EQ(f.field->SelectedId().toInt(), 102);
}

TEST(SelectionField, AListThatCannotBeReadIsShownAsSuch)
{
    Form f(8);
    f.field->setSource(std::make_shared<FailingSource>());
    f.type(QStringLiteral("1"));
    f.leave();
    EXPECT_EQ(f.field->SelectedId().toInt(), 0);
    EXPECT_EQ(f.field->nameEdit()->text(), QStringLiteral("Liste nicht lesbar"));
    EXPECT_EQ(f.field->nameEdit()->toolTip(), QStringLiteral("Verbindung verloren"));
    f.field->openLookup();
    EXPECT_EQ(f.field->lookupDialog(), nullptr);
}

TEST(SelectionField, LettersCannotBeTypedAsNumber)
{
    Form f(8);
    f.field->setSource(std::make_shared<FailingSource>());
    f.type(QStringLiteral("1a2"));
    EXPECT_EQ(f.field->numberEdit()->text(), QStringLiteral("12"));
}

TEST(SelectionField, SearchesMatchCaseUmlautsAndSharpS)
{
    struct Case {
        QString text, form;
    };
    const QList<Case> cases = {{"Weiß", "weiss"},   {"WEISS", "weiss"}, {"MÜLLER & Söhne", "mueller & soehne"},
                               {"Ärger", "aerger"}, {"Café", "cafe"},   {"O'Brien", "o'brien"}};
    for (const Case &c : cases)
        EXPECT_EQ(SelectionLookupDialog::searchForm(c.text), c.form) << c.text.toStdString();
}

// A clerk's use of the client list: opened from the keyboard, the source office's clients only
// (all on request), choices kept across searches, Enter taking the single row a search leaves.
TEST(SelectionField, TheClientListKeepsChoicesAcrossSearchesAndShowsTheSourceOfficesClients)
{
    TestDatabase db;
    Form f(0, true);
    f.field->setOfficeFilter(1);
    f.field->numberEdit()->setFocus();
    QTest::keyClick(f.field->numberEdit(), Qt::Key_Down, Qt::AltModifier);
    SelectionLookupDialog *dlg = f.field->lookupDialog();
    ASSERT_NE(dlg, nullptr);
    const int ofOffice1 =
        db.scalar(QStringLiteral("SELECT count(*) FROM dbo.Person_v4 WHERE Ps_Art = 4 AND flZustKanzlei = 1")).toInt();
    const int all = db.scalar(QStringLiteral("SELECT count(*) FROM dbo.Person_v4 WHERE Ps_Art = 4")).toInt();
    ASSERT_LT(ofOffice1, all);
    EXPECT_EQ(dlg->visibleCount(), ofOffice1);
    ASSERT_TRUE(dlg->allOfficesBox()->isVisibleTo(dlg));
    dlg->allOfficesBox()->setChecked(true);
    EXPECT_EQ(dlg->visibleCount(), all);
    dlg->setSearchText(QStringLiteral("mueller-luedenscheidt")); // office 3's client
    EXPECT_EQ(dlg->visibleCount(), 1);
    dlg->allOfficesBox()->setChecked(false);
    EXPECT_EQ(dlg->visibleCount(), 0);

    dlg->setSearchText(QString());
    dlg->selectNumbers({10101});
    dlg->setSearchText(QStringLiteral("WEISS")); // Weißmüller; 10101 hidden, still chosen
    ASSERT_EQ(dlg->visibleCount(), 1);
    QTest::keyClick(dlg->searchEdit(), Qt::Key_Return); // takes the one row left, and closes
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.field->lookupDialog(); }));
    EXPECT_EQ(f.field->SelectedIds(), (QVariantList{101, 102}));

    // Opened again: the choice is shown; a search and Enter add to it.
    f.field->numberEdit()->setFocus();
    QTest::keyClick(f.field->numberEdit(), Qt::Key_F4);
    dlg = f.field->lookupDialog();
    ASSERT_NE(dlg, nullptr);
    dlg->setSearchText(QStringLiteral("10104"));
    QTest::keyClick(dlg->searchEdit(), Qt::Key_Enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.field->lookupDialog(); }));
    EXPECT_EQ(f.field->SelectedIds(), (QVariantList{101, 102, 104}));
}

// In a list of one entry to choose, Enter takes the current row: moved to with the arrow keys
// from the search.
TEST(SelectionField, EnterInTheOfficeListTakesTheCurrentRow)
{
    TestDatabase db;
    Form f(8);
    f.field->numberEdit()->setFocus();
    QTest::keyClick(f.field->numberEdit(), Qt::Key_F4);
    SelectionLookupDialog *dlg = f.field->lookupDialog();
    ASSERT_NE(dlg, nullptr);
    QTest::keyClick(dlg->searchEdit(), Qt::Key_Down); // into the list, at the first office
    QTest::keyClick(dlg->list(), Qt::Key_Down);
    QTest::keyClick(dlg->list(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.field->lookupDialog(); }));
    EXPECT_EQ(f.field->SelectedNr().toInt(), 2);
    EXPECT_TRUE(f.field->SelectedIds().isEmpty());
}

} // namespace
