#include "suite/AEProtokollClass.h"
#include "suite/Clock.h"
#include "widgets/ProtocolViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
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
    // A line that someone else put into the file is shown as it stands.
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("kaputte Zeile\n");
    }

    p.ShowProtocol("VemoKanzleiumstellung", "Protokoll VemoKanzleiumstellung");
    ProtocolViewer *v = ProtocolViewer::lastOpened();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_FALSE(v->isModal());
    EXPECT_EQ(v->windowTitle(), "Protokoll VemoKanzleiumstellung");
    QAbstractItemModel *m = v->shownRows();
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Zeit");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Art");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "Prozedur");
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "Meldung");
    EXPECT_EQ(m->index(1, 2).data().toString(), "mShowKanzleien");
    EXPECT_EQ(m->index(2, 3).data().toString(), "Fehler: 547 Konflikt\nmit Fremdschlüssel");
    EXPECT_EQ(m->index(4, 3).data().toString(), "kaputte Zeile");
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
    EXPECT_EQ(v->shownRows()->rowCount(), 6);
}

} // namespace
