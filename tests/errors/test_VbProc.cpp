#include "ErrorsFixture.h"

#include "errors/ErrorMapping.h"
#include "errors/VbProc.h"

#include <new>
#include <stdexcept>

namespace {
class Window : public QObject {
    Q_OBJECT
public:
    int fAnswer(bool fail)
    {
        return vbProc("fAnswer", this, OnError::ReRaise, [&] {
            if (fail)
                throw std::runtime_error("kaputt");
            return 42;
        });
    }
    bool mbReport(bool fail)
    {
        return vbProc("mbReport", this, OnError::Report, [&]() -> bool {
            if (fail)
                throw VbError(3, QStringLiteral("Return ohne GoSub"));
            return true;
        });
    }
};
} // namespace

TEST_F(ErrorsTest, ProcedureReturnsItsValueOrTheDefaultAfterAReport)
{
    Window w;
    EXPECT_EQ(w.fAnswer(false), 42);
    EXPECT_TRUE(w.mbReport(false));
    EXPECT_TRUE(RecordingReporter::reports.isEmpty());

    EXPECT_FALSE(w.mbReport(true));
    ASSERT_EQ(RecordingReporter::reports.size(), 1);
    EXPECT_EQ(RecordingReporter::reports.first().source,
              stamp() + ctx(QStringLiteral("mbReport"), QStringLiteral("Window")))
        << "the class name is the run-time type name";
}

TEST_F(ErrorsTest, ForeignExceptionsArriveAsErrorRecord)
{
    Window w;
    try {
        w.fAnswer(true);
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::Internal);
        EXPECT_EQ(e.description(), QStringLiteral("kaputt"));
        EXPECT_EQ(e.source(), stamp() + ctx(QStringLiteral("fAnswer"), QStringLiteral("Window")));
    }
}

TEST_F(ErrorsTest, StatementTextIsTheOneSetWhenTheErrorHappened)
{
    // While a component is created the diagnosis is the statement text; afterwards it is empty.
    auto run = [](bool failWhileCreating) {
        try {
            vbProc("mCreate", QStringLiteral("frm"), OnError::ReRaise, [&](VbProc &p) {
                p.statementText = QStringLiteral("Diagnose");
                if (failWhileCreating)
                    throw VbError(429, QStringLiteral("nicht erstellt"));
                p.statementText.clear();
                throw VbError(5, QStringLiteral("danach"));
            });
        } catch (const VbError &e) {
            return e.description();
        }
        return QString();
    };
    EXPECT_EQ(run(true), QStringLiteral("nicht erstellt\r\n\r\nDiagnose"));
    EXPECT_EQ(run(false), QStringLiteral("danach"));
}

TEST_F(ErrorsTest, HooksRunAroundTheReport)
{
    QStringList order;
    vbProc("mAction", QStringLiteral("frm"), OnError::Report, [&](VbProc &p) {
        p.beforeRaise = [&](ErrorRecord &err) {
            order << QStringLiteral("before");
            err.source = QStringLiteral("LastErrorSource");
        };
        p.afterReport = [&] { order << QStringLiteral("after:%1").arg(RecordingReporter::reports.size()); };
        RecordingReporter::hourglass = true;
        throw VbError(1, QStringLiteral("x"));
    });
    EXPECT_EQ(order, QStringList({QStringLiteral("before"), QStringLiteral("after:1")}));
    ASSERT_EQ(RecordingReporter::reports.size(), 1);
    EXPECT_EQ(RecordingReporter::reports.first().source,
              stamp() + QStringLiteral("LastErrorSource") + ctx(QStringLiteral("mAction"), QStringLiteral("frm")));
    EXPECT_FALSE(RecordingReporter::hourglass);
}

TEST(ErrorMapping, StandardExceptions)
{
    auto map = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return errorRecordFromCurrentException();
        }
        return ErrorRecord{};
    };
    const ErrorRecord mem = map([] { throw std::bad_alloc(); });
    EXPECT_EQ(mem.number, 7);
    EXPECT_EQ(mem.description, QStringLiteral("Nicht genügend Speicher"));
    const ErrorRecord vb = map([] { throw VbError(9, QStringLiteral("d"), QStringLiteral("s"), 4); });
    EXPECT_EQ(vb.number, 9);
    EXPECT_EQ(vb.source, QStringLiteral("s"));
    EXPECT_EQ(vb.lineNumber, 4);
    const ErrorRecord other = map([] { throw 17; });
    EXPECT_EQ(other.number, ErrNo::Internal);
    EXPECT_EQ(other.description, QStringLiteral("Unbekannter Fehler"));
    EXPECT_EQ(errorRecordFromCurrentException().number, 0) << "outside a handler";
}

#include "test_VbProc.moc"
