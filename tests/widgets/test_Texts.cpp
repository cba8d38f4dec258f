// The program's texts where a clerk reads them: counts in the right number, German captions for
// the previews' short column names, a run that moved nothing named as such, message boxes wide
// enough for their title, and a printed protocol whose table header stands on every page.
#include "changeover/RunJournal.h"
#include "changeover/RunJournalStatements.h"
#include "grid/BrowserHeaderNames.h"
#include "suite/AEProtokollClass.h"
#include "suite/CountText.h"
#include "widgets/MessageBoxService.h"
#include "widgets/ProtocolViewer.h"

#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

RunInfo run(qint32 state, bool rows)
{
    RunInfo r;
    r.zustand = state;
    r.zeilen = rows;
    r.mandanten = rows ? 1 : 0;
    r.auftraege = rows ? 2 : 0;
    r.dauerauftraege = rows ? 1 : 0;
    return r;
}

TEST(Texts, ReadAsAClerkReadsThem)
{
    namespace RJ = RunJournalStatements;
    const QStringList headers = BrowserHeaderNames::fromStatement(
        "SELECT a.AufArt_Nr AS AufArtNr, a.dd AS LetzteAenderungAm, 'x' AS psAbrechnungszustand, b.Ps_Nr AS ManNr, "
        "c.x AS Eigenes",
        {"aufartnr", "letzteaenderungam", "psabrechnungszustand", "mannr", "eigenes"});
    struct Case {
        const char *what;
        QString shown, expected;
    };
    const QList<Case> cases = {
        {"ein Mandant", countText(1, "Mandant", "Mandanten"), "1 Mandant"},
        {"keine Mandanten", countText(0, "Mandant", "Mandanten"), "0 Mandanten"},
        {"Tausender", countText(12345, "Datensatz", "Datensätze"), "12.345 Datensätze"},
        {"Zählung eines Laufs", run(RJ::Finished, true).counts(), "1 Mandant, 2 Aufträge, 1 Dauerauftrag"},
        {"Spalte AufArtNr", headers.value(0), "Auftragsart-Nr."},
        {"Spalte LetzteAenderungAm", headers.value(1), "Letzte Änderung am"},
        {"Spalte psAbrechnungszustand", headers.value(2), "Abrechnungszustand"},
        {"Spalte ManNr", headers.value(3), "Mandanten-Nr."},
        {"eigener Aliasname", headers.value(4), "Eigenes"},
        {"Lauf ohne Zeilen", run(RJ::Finished, false).stateText(), "abgeschlossen, nichts umgestellt"},
        {"abgebrochen ohne Zeilen", run(RJ::Cancelled, false).stateText(), "abgebrochen, nichts umgestellt"},
        {"Lauf mit Zeilen", run(RJ::Finished, true).stateText(), "abgeschlossen"},
        {"Marke eines Laufs", RunJournal::marker(12, 'U'), "Lauf Nr. 12 (Umstellung)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shown, c.expected) << c.what;

    // Not offered for undo: a run that moved nothing, and only an ended one counts as such.
    EXPECT_TRUE(run(RJ::Finished, false).movedNothing());
    EXPECT_FALSE(run(RJ::Finished, true).movedNothing());
    EXPECT_FALSE(run(RJ::Running, false).movedNothing());
    EXPECT_EQ(RunJournal::markedRun("Umstellungsjournal", RunJournal::marker(12, 'R')), 12);
    EXPECT_EQ(RunJournal::endedRun("Umstellungsjournal", RJ::endRun(12, RJ::Finished)), 12);

    // A short message keeps its whole title.
    const auto box = MessageBoxService::makeBox(nullptr, "OK?", "Vemo Kanzleiumstellung", MessageBoxService::Question,
                                                MessageBoxService::Yes | MessageBoxService::No, MessageBoxService::No);
    EXPECT_GE(box->sizeHint().width(), MessageBoxService::titleBarWidth("Vemo Kanzleiumstellung", box->font()));
    EXPECT_GT(MessageBoxService::titleBarWidth("Vemo Kanzleiumstellung", box->font()),
              box->fontMetrics().horizontalAdvance("Vemo Kanzleiumstellung"));

    // The printed table repeats its header row on every page.
    QTemporaryDir dir;
    AEProtokollClass p;
    p.SetDirectory(dir.path());
    p.SetFileName("VemoKanzleiumstellung_20240501-093015");
    p.SetActive(true);
    for (int i = 0; i < 200; ++i)
        p.WriteEntry(1, {"ExecuteSql", QString("Umstellung: %1 Datensätze umgestellt").arg(i), {}, {}, {}, {}, {}});
    ProtocolViewer v(dir.path() + "/VemoKanzleiumstellung_20240501-093015.log");
    v.reload();
    QTextDocument doc;
    doc.setHtml(v.documentHtml());
    QTextTable *table = nullptr;
    for (QTextFrame *f : doc.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable *>(f)))
            break;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->format().headerRowCount(), 1);
    EXPECT_EQ(table->rows(), 201);
}

} // namespace
