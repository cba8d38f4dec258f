// The entry fields of the real window as a hurried clerk uses them: an entry that names
// nothing never widens a preview or a run to the whole office, and Enter in an entry field
// takes the entry without starting the run.
#include "StartupFixture.h"

#include "widgets/SelectionLookupDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

const QString kCrLfT = QStringLiteral("\r\n");

class Entries : public StartupFixture {
protected:
    // A started, shown window with offices 1 → 2, category 0 ticked and the backup confirmed,
    // so that "Ausführen" is enabled and a run would move something.
    frmKanzleiumstellung &ready()
    {
        frmKanzleiumstellung &f = shownWithOffices();
        f.chkSelection[0]->setChecked(true);
        f.chkDatensicherung->setChecked(true);
        EXPECT_TRUE(f.cmdFertig->isEnabled());
        MessageBoxService::clearShown();
        return f;
    }

    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    qint64 clientsOfOffice2() const
    {
        return db.scalar("SELECT count(*) FROM dbo.Person_v4 WHERE flZustKanzlei = 2").toLongLong();
    }
};

// An unknown number in any of the three fields blocks the previews and the run with a warning
// that names the field; nothing reaches the protocol or the database until it is corrected or
// cleared.
TEST_F(Entries, AnUnresolvedEntryNeverReachesAStatement)
{
    struct Case {
        const char *field;
        const char *caption;
        const char *typed;
        const char *reason;
    };
    const Case cases[] = {
        {"ctlMandant", "Mandantenauswahl", "99999", "unbekannte Nummer"},
        {"ctlKanzleiVon", "von Kanzlei", "77", "unbekannte Nummer"},
        {"ctlKanzleiAuf", "auf Kanzlei", "10101", "unbekannte Nummer"}, // a client's number is no office
    };
    frmKanzleiumstellung &f = ready();
    const qint64 office2 = clientsOfOffice2();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        auto *field = f.findChild<SelectionField *>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        const QString keep = field->SelectedNr().toString();
        type(field->numberEdit(), QString::fromLatin1(c.typed));
        const qsizetype entries = protocol().size();
        const QString line =
            QStringLiteral("Im Feld \"%1\" steht \"%2\": %3. Korrigieren oder leeren Sie das Feld.")
                .arg(QString::fromUtf8(c.caption), QString::fromLatin1(c.typed), QString::fromUtf8(c.reason));

        // A preview: the click moves the focus, which takes the typed number.
        QTest::mouseClick(f.cmdShowData[0], Qt::LeftButton);
        ASSERT_EQ(MessageBoxService::shown().size(), 1);
        EXPECT_EQ(MessageBoxService::last().text, "Anzeige nicht möglich.  " + kCrLfT + line);
        EXPECT_EQ(MessageBoxService::last().icon, MessageBoxService::Warning);
        EXPECT_EQ(f.focusWidget(), field->numberEdit());
        // "Ausführen", also by Enter on the grid: the warning, no question.
        QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
        f.ctlBrowser->setFocus();
        QTest::keyClick(f.ctlBrowser, Qt::Key_Return);
        ASSERT_EQ(MessageBoxService::shown().size(), 3);
        EXPECT_EQ(MessageBoxService::shown().at(1).text, "Umstellung nicht möglich.  " + kCrLfT + line);
        EXPECT_EQ(MessageBoxService::shown().at(2).text, MessageBoxService::shown().at(1).text);
        EXPECT_EQ(protocol().size(), entries);
        EXPECT_EQ(clientsOfOffice2(), office2);
        EXPECT_TRUE(BSErrorClass::reports().isEmpty());

        // Corrected (or cleared, for the clients), the preview runs again.
        MessageBoxService::clearShown();
        type(field->numberEdit(), keep);
        QTest::mouseClick(f.cmdShowData[0], Qt::LeftButton);
        EXPECT_TRUE(MessageBoxService::shown().isEmpty());
        EXPECT_EQ(protocol().size(), entries + 1);
        EXPECT_TRUE(protocol().last().startsWith("1|mShowMandanten|"));
        MessageBoxService::clearShown();
    }
}

// Enter in each entry field and in the lookup list takes the entry, and Enter on a check box does
// nothing; neither ever opens the run's question, however often it is pressed. Enter elsewhere
// still presses "Ausführen".
TEST_F(Entries, EnterInAnEntryFieldNeverOpensTheRunQuestion)
{
    frmKanzleiumstellung &f = ready();
    QSignalSpy fertig(f.cmdFertig, &QPushButton::clicked);
    struct Case {
        QLineEdit *edit;
        const char *typed;
    };
    const Case cases[] = {
        {f.ctlKanzleiVon->numberEdit(), "1"},
        {f.ctlKanzleiAuf->numberEdit(), "3"},
        {f.ctlMandant->numberEdit(), "10101"},
        {f.ctlNumPickerAufJahr->edit(), "2010"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit->parentWidget()->objectName().toStdString());
        type(c.edit, QString::fromLatin1(c.typed));
        QTest::keyClick(c.edit, Qt::Key_Return);
        QTest::keyClick(c.edit, Qt::Key_Enter);
        QTest::keyClick(c.edit, Qt::Key_Return);
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.typed));
    }
    EXPECT_EQ(f.ctlKanzleiAuf->SelectedId().toInt(), 3);
    EXPECT_EQ(f.ctlMandant->SelectedId().toInt(), 101);
    EXPECT_EQ(f.ctlNumPickerAufJahr->Value().toInt(), 2010);

    // The lookup list, opened with F4: Enter takes the row the search leaves.
    f.ctlKanzleiAuf->numberEdit()->setFocus();
    QTest::keyClick(f.ctlKanzleiAuf->numberEdit(), Qt::Key_F4);
    SelectionLookupDialog *dlg = f.ctlKanzleiAuf->lookupDialog();
    ASSERT_NE(dlg, nullptr);
    dlg->setSearchText(QStringLiteral("O'Brien"));
    ASSERT_EQ(dlg->visibleCount(), 1);
    QTest::keyClick(dlg->searchEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ctlKanzleiAuf->lookupDialog(); }));
    EXPECT_EQ(f.ctlKanzleiAuf->SelectedNr().toInt(), 2);
    QTest::keyClick(f.ctlKanzleiAuf->numberEdit(), Qt::Key_Return);

    EXPECT_EQ(fertig.count(), 0);
    EXPECT_TRUE(MessageBoxService::shown().isEmpty());

    // Nor does Enter on a check box (a clerk ticking boxes by keyboard); on the grid it is meant for
    // "Ausführen".
    f.chkSelection[0]->setFocus();
    QTest::keyClick(f.chkSelection[0], Qt::Key_Return);
    EXPECT_EQ(fertig.count(), 0);
    EXPECT_TRUE(f.chkSelection[0]->isChecked());
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    f.ctlBrowser->setFocus();
    QTest::keyClick(f.ctlBrowser, Qt::Key_Return);
    EXPECT_EQ(fertig.count(), 1);
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_TRUE(MessageBoxService::last().text.startsWith("Soll die Kanzleiumstellung"));
}

} // namespace
