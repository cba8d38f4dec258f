#include "suite/AEProtokollClass.h"
#include "suite/Clock.h"
#include "widgets/FileDialogService.h"
#include "widgets/ProtocolViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList seven(const QString &procedure, const QString &message) { return {procedure, message, {}, {}, {}, {}, {}}; }

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setSource([] { return QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15, 123)); });
    }
    void TearDown() override
    {
        Clock::setSource({});
        if (auto *v = ProtocolViewer::lastOpened())
            delete v;
    }
    void setUp(AEProtokollClass &p)
    {
        p.SetDirectory(dir.path());
        p.SetFileName("VemoKanzleiumstellung_20240501-093015");
        p.SetApplication("VemoKanzleiumstellung");
        p.SetActive(true);
    }
    QString path() const { return dir.path() + "/VemoKanzleiumstellung_20240501-093015.log"; }

    QTemporaryDir dir;
};

TEST_F(ProtocolTest, ViewerShowsEntriesMarksProblemsFiltersAndCopies)
{
    AEProtokollClass p;
    setUp(p);
    p.WriteEntry(1, seven("OpenTL", ""));
    p.WriteEntry(1, seven("mShowKanzleien", "SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien"));
    p.WriteEntry(2, seven("ExecuteSql", "Fehler: 547 Konflikt\nmit Fremdschlüssel"));
    p.WriteEntry(3, seven("mbCheckKSDSchedulerIsAvailable", "Scheduler-Dienst wird nicht geprüft"));
    // A line that someone else put into the file is shown as it stands. On Windows nobody else can
    // write into a protocol while its run holds it open (the file is not shared for writing).
    bool foreignLine = false;
    {
        QFile f(path());
#ifdef Q_OS_WIN
        EXPECT_FALSE(f.open(QIODevice::Append));
#else
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("kaputte Zeile\n");
        foreignLine = true;
#endif
    }
    const int rows = foreignLine ? 5 : 4;

    p.ShowProtocol("VemoKanzleiumstellung", "Protokoll VemoKanzleiumstellung");
    ProtocolViewer *v = ProtocolViewer::lastOpened();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_FALSE(v->isModal());
    EXPECT_EQ(v->windowTitle(), "Protokoll VemoKanzleiumstellung");
    QAbstractItemModel *m = v->shownRows();
    ASSERT_EQ(m->rowCount(), rows);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Zeit");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Art");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "Prozedur");
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "Meldung");
    EXPECT_EQ(m->index(1, 2).data().toString(), "mShowKanzleien");
    EXPECT_EQ(m->index(2, 3).data().toString(), "Fehler: 547 Konflikt\nmit Fremdschlüssel");
    if (foreignLine) {
        EXPECT_EQ(m->index(4, 3).data().toString(), "kaputte Zeile");
    }
    const QColor problem = m->index(2, 0).data(Qt::BackgroundRole).value<QBrush>().color();
    EXPECT_GT(problem.red(), problem.green());
    EXPECT_FALSE(m->index(1, 0).data(Qt::BackgroundRole).isValid());

    v->setKindFilter(2);
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->index(0, 2).data().toString(), "ExecuteSql");
    v->setKindFilter(0);
    v->setSearchText("kanzleien");
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->index(0, 2).data().toString(), "mShowKanzleien");
    v->setSearchText("");

    v->table()->selectRow(2);
    const QString copied = v->copySelection();
    EXPECT_TRUE(copied.contains("ExecuteSql\tFehler: 547 Konflikt\nmit Fremdschlüssel")) << copied.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), copied);

    // Shown again after more entries: the same window, read anew.
    p.WriteEntry(1, seven("Login", "mlMitId = 11"));
    p.ShowProtocol("VemoKanzleiumstellung", "Protokoll VemoKanzleiumstellung");
    EXPECT_EQ(ProtocolViewer::lastOpened(), v);
    EXPECT_EQ(v->shownRows()->rowCount(), rows + 1);
}

// A CSV file as a spreadsheet reads it: ";" between fields, CR LF between records, quoted
// fields with doubled quotation marks and line breaks inside.
QList<QStringList> readCsv(QByteArray bytes)
{
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            record << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_TRUE(field.isEmpty() && record.isEmpty()) << "the last record is not ended";
    return records;
}

TEST_F(ProtocolTest, OpensAtTheCurrentRunFiltersByRunAndClosesWithEscape)
{
    {
        AEProtokollClass earlier;
        earlier.SetDirectory(dir.path());
        earlier.SetFileName("VemoKanzleiumstellung_20240430-080000");
        earlier.SetActive(true);
        earlier.WriteEntry(1, seven("OpenTL", ""));
        earlier.WriteEntry(2, seven("ExecuteSql", "Fehler: 1 alt"));
        AEProtokollClass other; // another program's protocol in the same directory
        other.SetDirectory(dir.path());
        other.SetFileName("AnderesProgramm_20240501-000000");
        other.SetActive(true);
        other.WriteEntry(1, seven("x", "y"));
    }
    AEProtokollClass p;
    setUp(p);
    for (const char *proc : {"OpenTL", "Login", "mShowKanzleien"})
        p.WriteEntry(1, seven(proc, ""));
    // A changeover of the run journal: from its marker to its end in the journal.
    p.WriteEntry(1, seven("Umstellungsjournal", "Lauf Nr. 7 (Umstellung)"));
    p.WriteEntry(1, seven("mConvertMandanten", "UPDATE …"));
    p.WriteEntry(2, seven("ExecuteSql", "Fehler: 2 neu"));
    p.WriteEntry(1, seven("Umstellungsjournal",
                          "UPDATE dbo.tUmstellungLauf SET Zustand = 2, Ende = CURRENT_TIMESTAMP WHERE LaufId = 7"));
    p.WriteEntry(1, seven("mShowAuftrage", "SELECT …"));
    p.ShowProtocol("VemoKanzleiumstellung", "Protokoll VemoKanzleiumstellung");
    ProtocolViewer *v = ProtocolViewer::lastOpened();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->runFiles(), (QStringList{path(), dir.path() + "/VemoKanzleiumstellung_20240430-080000.log"}));
    EXPECT_EQ(v->shownRun(), path());
    EXPECT_EQ(v->findChild<QComboBox *>("cboLauf")->currentText(), "01.05.2024 09:30:15 (aktuell)");
    ASSERT_EQ(v->shownRows()->rowCount(), 8);
    EXPECT_EQ(v->table()->currentIndex().row(), 7); // at the latest entry
    EXPECT_EQ(v->shownHeader(), (QStringList{"Zeit", "Art", "Prozedur", "Meldung"}));
    const auto *status = v->findChild<QLabel *>("lblStatus");
    EXPECT_TRUE(status->text().startsWith("8 Einträge, davon 1 mit Problemen — ")) << status->text().toStdString();

    // One changeover of the journal, apart from the program start; the line counts what is shown.
    auto *changeovers = v->findChild<QComboBox *>("cboUmstellung");
    ASSERT_EQ(changeovers->count(), 2);
    EXPECT_EQ(changeovers->itemText(1), "Nr. 7 (Umstellung), 01.05.2024 09:30:15");
    v->setChangeover(7);
    EXPECT_EQ(v->shownRows()->rowCount(), 4);
    EXPECT_EQ(v->shownTexts().first().at(3), "Lauf Nr. 7 (Umstellung)");
    EXPECT_TRUE(status->text().startsWith("4 Einträge von 8 angezeigt, davon 1 mit Problemen"))
        << status->text().toStdString();
    v->setKindFilter(2);
    EXPECT_TRUE(status->text().startsWith("1 Eintrag von 8 angezeigt")) << status->text().toStdString();
    v->setKindFilter(0);
    v->setChangeover(0);

    v->setRun(QString()); // all runs, oldest first, each entry naming its run
    ASSERT_EQ(v->shownRows()->rowCount(), 10);
    EXPECT_EQ(v->shownHeader().last(), "Programmstart");
    EXPECT_EQ(v->shownTexts().first().last(), "30.04.2024 08:00:00");
    EXPECT_EQ(v->shownTexts().last().last(), "01.05.2024 09:30:15");
    v->setKindFilter(2);
    EXPECT_EQ(v->shownRows()->rowCount(), 2);
    v->setKindFilter(0);
    v->setRun(dir.path() + "/VemoKanzleiumstellung_20240430-080000.log");
    EXPECT_EQ(v->shownRows()->rowCount(), 2);

    // Opened again from the program: back at the current run.
    p.ShowProtocol("VemoKanzleiumstellung", "Protokoll VemoKanzleiumstellung");
    EXPECT_EQ(ProtocolViewer::lastOpened(), v);
    EXPECT_EQ(v->shownRun(), path());

    QTest::keyClick(v->findChild<QLineEdit *>("txtSuche"), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return ProtocolViewer::lastOpened() == nullptr; }));
}

TEST_F(ProtocolTest, ExportsTheShownEntriesAsCsvThatReadsBackAndAsPdf)
{
    AEProtokollClass p;
    setUp(p);
    p.WriteEntry(1, seven("OpenTL", ""));
    p.WriteEntry(1, seven("mShowAuftrage", "SELECT 'a;b' AS \"x\"\r\nFROM t WHERE n = 'Müller \"Söhne\"'"));
    p.WriteEntry(2, seven("ExecuteSql", "Fehler: 547 Konflikt;\nmit Fremdschlüssel"));
    p.WriteEntry(1, seven("Datensicherung", "Datensicherung wurde erstellt: = Ja"));
    p.ShowProtocol("VemoKanzleiumstellung", "Protokoll VemoKanzleiumstellung");
    ProtocolViewer *v = ProtocolViewer::lastOpened();
    ASSERT_NE(v, nullptr);
    v->setKindFilter(1);
    v->setSearchText("s"); // mShowAuftrage and Datensicherung: what is shown goes out
    ASSERT_EQ(v->shownRows()->rowCount(), 2);

    const QString csv = dir.path() + "/export.csv";
    FileDialogService::clear();
    FileDialogService::setNextFileName(csv);
    QTest::mouseClick(v->findChild<QPushButton *>("cmdCsv"), Qt::LeftButton);
    EXPECT_EQ(FileDialogService::asked(), QStringList{"Protokoll als CSV speichern"});
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QStringList> expected{v->shownHeader()};
    expected += v->shownTexts();
    EXPECT_EQ(readCsv(f.readAll()), expected);
    EXPECT_EQ(expected.at(1).at(3), "SELECT 'a;b' AS \"x\"\r\nFROM t WHERE n = 'Müller \"Söhne\"'");

    const QString pdf = dir.path() + "/export.pdf";
    FileDialogService::setNextFileName(pdf);
    QTest::mouseClick(v->findChild<QPushButton *>("cmdPdf"), Qt::LeftButton);
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.read(5) == "%PDF-");
    // Both hold what the protocol holds: written with its rights (the owner only), whatever the umask.
    // (On Windows the exports get no access list of their own yet: docs/windows.md.)
#ifndef Q_OS_WIN
    for (const QString &file : {csv, pdf})
        EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << file.toStdString();
#endif
    // Cancelled: nothing written, nothing said.
    QTest::mouseClick(v->findChild<QPushButton *>("cmdCsv"), Qt::LeftButton);
    // A file that cannot be written is told.
    QString error;
    EXPECT_FALSE(v->exportCsv(dir.path() + "/fehlt/export.csv", &error));
    EXPECT_TRUE(error.startsWith("Die Datei ")) << error.toStdString();
    FileDialogService::clear();
}

// Qt's own dialogs speak German (Qt's catalogue is loaded at start), and printing into a file
// offers a full path: beside the protocol, or in the folder the user saved to last.
TEST_F(ProtocolTest, QtsDialogsSpeakGermanAndPrintingIntoAFileGetsAFullPath)
{
    QMessageBox box(QMessageBox::Question, "T", "?", QMessageBox::Save | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Abbrechen");
    EXPECT_EQ(box.button(QMessageBox::Save)->text().remove('&'), "Speichern");
    QFileDialog files;
    EXPECT_TRUE(files.findChild<QLabel *>("fileTypeLabel")->text().startsWith("Dateien des Typs"));

    AEProtokollClass p;
    setUp(p);
    p.WriteEntry(1, seven("OpenTL", ""));
    p.ShowProtocol("VemoKanzleiumstellung", "Protokoll VemoKanzleiumstellung");
    ProtocolViewer *v = ProtocolViewer::lastOpened();
    ASSERT_NE(v, nullptr);
    FileDialogService::clear();
    EXPECT_EQ(v->printFileName(), QDir(dir.path()).absoluteFilePath("VemoKanzleiumstellung_20240501-093015.pdf"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("ablage"));
    FileDialogService::setNextFileName(dir.path() + "/ablage/export.csv");
    QTest::mouseClick(v->findChild<QPushButton *>("cmdCsv"), Qt::LeftButton);
    EXPECT_EQ(v->printFileName(), dir.path() + "/ablage/VemoKanzleiumstellung_20240501-093015.pdf");
    FileDialogService::clear();
}

} // namespace
