// What a run leaves at the source office and the check after a run, in the real window: the
// question's "Einzelheiten …" with its table and its CSV, the check in the closing message, in the
// journal and from "Umstellungen …" with its column. The driver's --auswirkung and --pruefen are
// in test_Headless.cpp; the counts and the rules themselves in tests/changeover.
#include "StartupFixture.h"
#include "app/RunsDialog.h"
#include "support/JournalAudit.h"
#include "widgets/RowTableDialog.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kCrLfT = QStringLiteral("\r\n");

class ImpactAndCheck : public StartupFixture {
protected:
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<RunsDialog *>(w) || qobject_cast<RowTableDialog *>(w))
                delete w;
        StartupFixture::TearDown();
    }

    frmKanzleiumstellung &started(std::initializer_list<int> ticked)
    {
        frmKanzleiumstellung &f = window();
        f.Form_Load();
        EXPECT_TRUE(f.ctlKanzleiVon->selectNr(1));
        EXPECT_TRUE(f.ctlKanzleiAuf->selectNr(2));
        f.chkDatensicherung->setChecked(true);
        for (int i = 0; i < frmKanzleiumstellung::CategoryCount; ++i)
            f.chkSelection[i]->setCheckState(Qt::Unchecked);
        for (int i : ticked)
            f.chkSelection[i]->setCheckState(Qt::Checked);
        return f;
    }

    static RunsDialog *runsDialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<RunsDialog *>(w))
                return d;
        return nullptr;
    }
};

TEST_F(ImpactAndCheck, EinzelheitenListsTheRowsThatStayAndTheQuestionComesAgain)
{
    frmKanzleiumstellung &f = started({0, 5});
    const QString before = JournalAudit::movedTablesChecksum(db);
    MessageBoxService::clearShown();
    MessageBoxService::setNextAnswer(MessageBoxService::Details);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    QTest::mouseClick(f.cmdFertig, Qt::LeftButton);

    // The question, then the same question again after the table.
    ASSERT_EQ(MessageBoxService::shown().size(), 2);
    const QString question = MessageBoxService::shown().at(0).text;
    EXPECT_EQ(MessageBoxService::shown().at(1).text, question);
    EXPECT_TRUE(MessageBoxService::shown().at(0).buttons.testFlag(MessageBoxService::Details));
    RowTableDialog *d = f.rowTable();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Was bei Kanzlei Nr. 1 bleibt");
    EXPECT_EQ(d->rows().header, (QStringList{"Kategorie", "Mandant", "Name", "Schlüssel", "Grund"}));
    // Its summary is the question's last line.
    EXPECT_TRUE(d->rows().summary.startsWith("Es bleiben bei Kanzlei Nr. 1: "));
    EXPECT_EQ(question.section(kCrLfT, -1), d->rows().summary);
    EXPECT_EQ(d->view()->model()->rowCount(), d->rows().rows.size());

    // Every standing order of kind 7 of the office's clients with a file stays, its category not
    // ticked; an order before the year stays for the year.
    qsizetype notTicked = 0, beforeYear = 0;
    for (const QStringList &row : d->rows().rows) {
        if (row.at(0) == "Vorschuss-Pauschalen" && row.at(4) == "Kategorie nicht angehakt")
            ++notTicked;
        if (row.at(0) == "Aufträge" && row.at(4) == "vor dem Auftragsjahr 2000")
            ++beforeYear;
    }
    EXPECT_EQ(notTicked, db.scalar("SELECT count(DISTINCT d.idDA) FROM dbo.tDauerAuftrag d JOIN dbo.tDauerAuftragTeil t "
                                   "ON t.flDA = d.idDA WHERE t.diAbrechArt = 7 AND d.flKanz = 1 AND d.flMan IN "
                                   "(SELECT Ps_Id FROM dbo.Akten)")
                             .toLongLong());
    EXPECT_EQ(beforeYear, 1);

    // Saved as CSV for a spreadsheet: the header and one line per row.
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(d->exportCsv(dir.filePath("auswirkung.csv"), &error)) << error.toStdString();
    QFile csv(dir.filePath("auswirkung.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8 with its byte-order mark
    const QStringList lines = QString::fromUtf8(bytes).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), "Kategorie;Mandant;Name;Schlüssel;Grund");
    EXPECT_EQ(lines.size(), d->rows().rows.size() + 1);
    EXPECT_TRUE(d->documentHtml().contains("<th>Grund</th>"));

    // Nothing moved, no run began.
    EXPECT_EQ(JournalAudit::movedTablesChecksum(db), before);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tUmstellungLauf").toInt(), 0);
}

TEST_F(ImpactAndCheck, TheCheckAfterARunIsInItsClosingMessageAndInTheListOfRuns)
{
    frmKanzleiumstellung &f = started({0, 1, 2, 3, 4, 5, 6});
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    QTest::mouseClick(f.cmdFertig, Qt::LeftButton);
    EXPECT_TRUE(MessageBoxService::last().text.contains(
        "Nachprüfung der Umstellung Nr. 1: 1 Abweichung (1 Servicevereinbarung bei anderer Kanzlei); siehe Protokoll."))
        << MessageBoxService::last().text.toStdString();
    EXPECT_EQ(db.scalar("SELECT Nr || '/' || Ergebnis || '/' || Abweichungen || '/' || Benutzer FROM "
                        "dbo.tUmstellungPruefung WHERE LaufId = 1")
                  .toString(),
              "1/1/1/demo");

    // The agreement put back by hand; checked again from the list of runs.
    db.exec("UPDATE dbo.tServicevereinbarung SET flKanzlei = 1 WHERE id = 2");
    f.cmdUmstellungen->click();
    RunsDialog *dlg = runsDialog();
    ASSERT_TRUE(dlg);
    QTableWidget *t = dlg->table();
    const int column = t->columnCount() - 1;
    EXPECT_EQ(t->horizontalHeaderItem(column)->text(), "Nachprüfung");
    EXPECT_EQ(t->item(0, column)->text(), "1 Abweichung");
    auto *check = dlg->findChild<QPushButton *>("cmdNachpruefen");
    ASSERT_TRUE(check && check->isEnabled());
    MessageBoxService::clearShown();
    check->click();
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_EQ(MessageBoxService::last().text, "Nachprüfung der Umstellung Nr. 1: in Ordnung.");
    EXPECT_EQ(MessageBoxService::last().icon, MessageBoxService::Information);
    EXPECT_EQ(t->item(0, column)->text(), "in Ordnung");
    EXPECT_TRUE(fullProtocol().contains("3|Nachprüfung|Nachprüfung der Umstellung Nr. 1: in Ordnung."));

    // An undone run is not checked: the button is off.
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    dlg->findChild<QPushButton *>("cmdRueckgaengig")->click();
    t->selectRow(0);
    EXPECT_FALSE(check->isEnabled());
}

} // namespace
