#include "ErrorsFixture.h"

#include "errors/VbProc.h"

namespace {
const QString CRLF = QStringLiteral("\r\n");

// A report component that fails where the test says.
struct FakeReport : IBSErrorClass {
    bool failShow = false;
    int *shown = nullptr;
    void BS_gShowError(QString &description, QString &source, qint32 &number) override
    {
        // Whatever the component does to its arguments must not reach the fallback box.
        description = QStringLiteral("verändert");
        source.clear();
        number = 1;
        if (shown)
            ++*shown;
        if (failShow)
            throw VbError(438, QStringLiteral("Objekt unterstützt diese Eigenschaft oder Methode nicht"),
                          QStringLiteral("srvBS"));
    }
};
} // namespace

TEST_F(ErrorsTest, VersionStampPadsEachPartToFourDigits)
{
    EXPECT_EQ(BS_gsVersionStampFor(26, 121, 1534, QStringLiteral("VemoKanzleiumstellung")),
              QStringLiteral("002601211534|VemoKanzleiumstellung|"));
    EXPECT_EQ(BS_gsVersionStampFor(0, 0, 0, QStringLiteral("x")), QStringLiteral("000000000000|x|"));
    // The program's own stamp carries the version that the build declares (CMake's project
    // version, handed to the test as text), digit group by digit group.
    const QStringList version = QStringLiteral(VK_PROJECT_VERSION).split(QLatin1Char('.'));
    ASSERT_EQ(version.size(), 3);
    const QString own = stamp();
    EXPECT_EQ(own.left(4).toInt(), version[0].toInt());
    EXPECT_EQ(own.mid(4, 4).toInt(), version[1].toInt());
    EXPECT_EQ(own.mid(8, 4).toInt(), version[2].toInt());
    EXPECT_EQ(own.mid(12), QStringLiteral("|VemoKanzleiumstellung|"));
}

TEST_F(ErrorsTest, ExeNameDefaultsToTheRunningExecutable)
{
    BS_gSetExeNameOverride({});
    EXPECT_EQ(BS_gsExeName(), QStringLiteral("vk_tests_errors"));
}

struct StampCase {
    const char *source;
    bool stamped;
};
class VersionStampTest : public ErrorsTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(VersionStampTest, StampsUnlessFirstBarAtPosition13)
{
    const QString source = QString::fromUtf8(GetParam().source);
    Err().source = source;
    mAddVersionStamp();
    EXPECT_EQ(Err().source, GetParam().stamped ? stamp() + source : source);
}

INSTANTIATE_TEST_SUITE_P(Sources, VersionStampTest,
                         ::testing::Values(StampCase{"", true}, StampCase{"frmX", true},
                                           StampCase{"000100020003|Andere|\r\nAndere.frm.p", false}, // already stamped
                                           StampCase{"abcdefghijkl|egal", false},  // only the position counts
                                           StampCase{"00010002000|kurz|", true},   // "|" at 12
                                           StampCase{"0001000200030|lang|", true}, // "|" at 14
                                           StampCase{"|vorn", true}, StampCase{"a|bcdefghijk|", true}));

TEST_F(ErrorsTest, ThreeLevelChainHasOneStampAndThreeContextLinesInnermostFirst)
{
    const QString cls = QStringLiteral("frmKanzleiumstellung");
    auto inner = [&] {
        vbProc("mInner", cls, OnError::ReRaise, [](VbProc &p) {
            p.statementText = QStringLiteral("SELECT 1");
            throw VbError(5, QStringLiteral("Ungültiger Prozeduraufruf oder ungültiges Argument"),
                          QStringLiteral("DbCommand"));
        });
    };
    auto middle = [&] { vbProc("mMiddle", cls, OnError::ReRaise, [&] { inner(); }); };
    vbProc("cmdShowData_Click", cls, OnError::Report, [&](VbProc &p) {
        p.statementText = QStringLiteral("UPDATE x");
        middle();
    });

    ASSERT_EQ(RecordingReporter::reports.size(), 1);
    const auto &r = RecordingReporter::reports.first();
    EXPECT_EQ(r.number, 5);
    EXPECT_EQ(r.description, QStringLiteral("Ungültiger Prozeduraufruf oder ungültiges Argument") + CRLF + CRLF
                                 + QStringLiteral("SELECT 1") + CRLF + CRLF + QStringLiteral("UPDATE x"));
    EXPECT_EQ(r.source, stamp() + QStringLiteral("DbCommand") + ctx(QStringLiteral("mInner"))
                            + ctx(QStringLiteral("mMiddle")) + ctx(QStringLiteral("cmdShowData_Click")));
    EXPECT_EQ(Err().number, 0) << "the reporting procedure ends the error";
    EXPECT_TRUE(RecordingReporter::fallbacks.isEmpty());
}

TEST_F(ErrorsTest, ReRaisedErrorReachesCallerWithSameNumberAndExtendedTexts)
{
    try {
        vbProc("mShowKunden", QStringLiteral("frmKanzleiumstellung"), OnError::ReRaise, [](VbProc &p) {
            p.statementText = QStringLiteral("SELECT *");
            throw VbError(-2147217900, QStringLiteral("Falsche Syntax"), {});
        });
        FAIL() << "no error passed on";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), -2147217900);
        EXPECT_EQ(e.description(), QStringLiteral("Falsche Syntax\r\n\r\nSELECT *"));
        EXPECT_EQ(e.source(), stamp() + ctx(QStringLiteral("mShowKunden")));
        EXPECT_EQ(Err().number, -2147217900) << "the current record is the one passed on";
        EXPECT_EQ(Err().source, e.source());
    }
}

TEST_F(ErrorsTest, EmptyStatementTextAddsNothingToTheDescription)
{
    Err() = {13, QStringLiteral("Typen unverträglich"), {}, 0};
    EXPECT_THROW(BS_gRaiseError(QStringLiteral("p1"), QStringLiteral("frm"), true, {}), VbError);
    EXPECT_EQ(Err().description, QStringLiteral("Typen unverträglich"));
    EXPECT_EQ(Err().source, stamp() + ctx(QStringLiteral("p1"), QStringLiteral("frm")));
    EXPECT_THROW(BS_gRaiseError(QStringLiteral("p2"), QStringLiteral("frm"), true, QStringLiteral("A")), VbError);
    EXPECT_THROW(BS_gRaiseError(QStringLiteral("p3"), QStringLiteral("frm"), true, QStringLiteral("B")), VbError);
    EXPECT_EQ(Err().description, QStringLiteral("Typen unverträglich\r\n\r\nA\r\n\r\nB"));
}

struct LineCase {
    qint32 line;
    const char *suffix;
};
class LineNumberTest : public ErrorsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineNumberTest, ContextLineCarriesLineNumberOnlyAboveZero)
{
    Err() = {91, QStringLiteral("Objektvariable nicht festgelegt"), QStringLiteral("q"), GetParam().line};
    EXPECT_THROW(BS_gRaiseError(QStringLiteral("mAction"), QStringLiteral("frm"), true, {}), VbError);
    EXPECT_EQ(Err().source, stamp() + QStringLiteral("q") + ctx(QStringLiteral("mAction"), QStringLiteral("frm"))
                                + QString::fromUtf8(GetParam().suffix));
}

INSTANTIATE_TEST_SUITE_P(Lines, LineNumberTest,
                         ::testing::Values(LineCase{0, ""}, LineCase{-5, ""}, LineCase{1, " (Zeile 1)"},
                                           LineCase{120, " (Zeile 120)"}));

TEST_F(ErrorsTest, EachProcedureReportsItsOwnLineNumber)
{
    try {
        vbProc("mOuter", QStringLiteral("frm"), OnError::ReRaise, [] {
            vbProc("mInner", QStringLiteral("frm"), OnError::ReRaise, [](VbProc &p) {
                p.line = 30;
                throw VbError(6, QStringLiteral("Überlauf"));
            });
        });
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.source(), stamp() + ctx(QStringLiteral("mInner"), QStringLiteral("frm"))
                                  + QStringLiteral(" (Zeile 30)")
                                  + ctx(QStringLiteral("mOuter"), QStringLiteral("frm")));
    }
}

TEST_F(ErrorsTest, ReportRestoresPointerHandsCopiesToComponentAndClearsRecord)
{
    RecordingReporter::hourglass = true;
    Err() = {-1, QStringLiteral("Fehler"), QStringLiteral("Quelle"), 0};
    BS_gRaiseError(QStringLiteral("Form_Load"), QStringLiteral("frmKanzleiumstellung"), false, {});
    EXPECT_FALSE(RecordingReporter::hourglass);
    ASSERT_EQ(RecordingReporter::reports.size(), 1);
    EXPECT_EQ(RecordingReporter::reports.first().number, -1);
    EXPECT_EQ(RecordingReporter::reports.first().source,
              stamp() + QStringLiteral("Quelle") + ctx(QStringLiteral("Form_Load")));
    EXPECT_EQ(Err().number, 0);
    EXPECT_TRUE(Err().description.isEmpty());
    EXPECT_TRUE(Err().source.isEmpty());
}

// The fallback box, with and without the prefix that describes a failed creation.
class FallbackBoxTest : public ErrorsTest {
protected:
    ErrorRecord reported{440, QStringLiteral("Automatisierungsfehler\r\n\r\nSELECT 1"),
                         QStringLiteral("000100000000|VemoKanzleiumstellung|\r\nVemoKanzleiumstellung.frm.mAction"), 0};
    QString report() const
    {
        return QStringLiteral("*** Problembericht ***\r\nFehler-Nr: 440\r\n") + reported.description
               + QStringLiteral("\r\n\r\nFehlerquelle: ") + reported.source;
    }
    void expectBox(const QString &text)
    {
        ASSERT_EQ(RecordingReporter::fallbacks.size(), 1);
        const auto box = RecordingReporter::fallbacks.last();
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.title, QStringLiteral("Problembericht"));
    }
};

TEST_F(FallbackBoxTest, CreationFailureGivesPrefixThenTheReport)
{
    ComponentFactory<IBSErrorClass>::setCreator([]() -> std::unique_ptr<IBSErrorClass> {
        throw VbError(429, QStringLiteral("Komponente kann Objekt nicht erstellen"),
                      QStringLiteral("srvBS.BSErrorClass"));
    });
    ErrorRecord err = reported;
    BS_gErrorHandling(err);

    const QString command = QStringLiteral("\"Set oBSError = CreateObject(\"srvBS.BSErrorClass\")\"");
    EXPECT_EQ(command.size(), 51);
    expectBox(QStringLiteral("*** Fehler beim Laden des Problemberichts ***\r\nFehler-Nr: 429\r\n"
                             "Komponente kann Objekt nicht erstellen\r\n\r\n"
                             "Folgender Befehl hat diesen Fehler ausgelöst:\r\n")
              + command
              + QStringLiteral("\r\n\r\nFehlerquelle: srvBS.BSErrorClass\r\n"
                               "BSErrorHandling.BS_gErrorHandling\r\n\r\n")
              + report());
    EXPECT_EQ(err.number, 440) << "a failed report does not clear the record";
}

TEST_F(FallbackBoxTest, NoComponentAtAllCountsAsCreationFailure)
{
    ComponentFactory<IBSErrorClass>::setCreator([] { return std::unique_ptr<IBSErrorClass>(); });
    ErrorRecord err = reported;
    BS_gErrorHandling(err);
    const QString text = RecordingReporter::fallbacks.last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("*** Fehler beim Laden des Problemberichts ***\r\nFehler-Nr: 91\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(report()));
}

TEST_F(FallbackBoxTest, ShowErrorFailureGivesReportWithoutPrefix)
{
    int shown = 0;
    ComponentFactory<IBSErrorClass>::setCreator([&] {
        auto r = std::make_unique<FakeReport>();
        r->failShow = true;
        r->shown = &shown;
        return r;
    });
    ErrorRecord err = reported;
    BS_gErrorHandling(err);
    EXPECT_EQ(shown, 1);
    expectBox(report());
}

TEST_F(FallbackBoxTest, ClearFailureShowsTheReportASecondTime)
{
    int shown = 0;
    ComponentFactory<IBSErrorClass>::setCreator([&] {
        auto r = std::make_unique<FakeReport>();
        r->shown = &shown;
        return r;
    });
    BS_gErrorHandling(reported, [] { throw VbError(91, QStringLiteral("Clear")); });
    EXPECT_EQ(shown, 1);
    expectBox(report());
}

TEST_F(FallbackBoxTest, SuccessfulReportShowsNoBoxAndClears)
{
    int shown = 0;
    ComponentFactory<IBSErrorClass>::setCreator([&] {
        auto r = std::make_unique<FakeReport>();
        r->shown = &shown;
        return r;
    });
    ErrorRecord err = reported;
    BS_gErrorHandling(err);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(RecordingReporter::fallbacks.isEmpty());
    EXPECT_EQ(err.number, 0);
}

TEST_F(ErrorsTest, SaveErrorKeepsTheFirstAndStillAppendsText)
{
    Err() = {11, QStringLiteral("Division durch Null"), QStringLiteral("src1"), 0};
    BS_gSaveError(QStringLiteral("erst"));
    EXPECT_EQ(Err().source, QStringLiteral("src1\r\nerst"));

    Err() = {12, QStringLiteral("zweiter"), QStringLiteral("src2"), 0};
    BS_gSaveError(QStringLiteral("dann"));
    EXPECT_EQ(Err().source, QStringLiteral("src2\r\ndann"));
    BS_gSaveError({});
    EXPECT_EQ(Err().source, QStringLiteral("src2\r\ndann")) << "an empty text appends nothing";

    Err().Clear();
    BS_gRestoreError();
    EXPECT_EQ(Err().number, 11);
    EXPECT_EQ(Err().description, QStringLiteral("Division durch Null"));
    EXPECT_EQ(Err().source, QStringLiteral("src1\r\nerst"));

    BS_gRestoreError(); // nothing kept any more
    EXPECT_EQ(Err().number, 0);
    EXPECT_TRUE(Err().description.isEmpty());
    EXPECT_TRUE(Err().source.isEmpty());
}

TEST_F(ErrorsTest, SaveErrorOfNoErrorKeepsNothing)
{
    BS_gSaveError(QStringLiteral("x")); // number 0: nothing is kept
    Err() = {7, QStringLiteral("später"), {}, 0};
    BS_gSaveError({});
    Err().Clear();
    BS_gRestoreError();
    EXPECT_EQ(Err().number, 7);
}

struct CenterCase {
    double sw, sh, ww, wh;
    qint64 left, top;
};
class CenterTwipsTest : public ::testing::TestWithParam<CenterCase> {};

TEST_P(CenterTwipsTest, RoundsHalfToEvenThenHalvesTowardZero)
{
    const auto c = GetParam();
    const TwipsPoint p = BS_gCenterPositionTwips(c.sw, c.sh, c.ww, c.wh);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, CenterTwipsTest,
                         ::testing::Values(CenterCase{12000, 9000, 4515, 3000, 3742, 3000},
                                           CenterCase{100, 100, 92.5, 93.5, 4, 3},   // 7.5 → 8 → 4; 6.5 → 6 → 3
                                           CenterCase{100, 100, 94.5, 100, 3, 0},    // 5.5 → 6 → 3
                                           CenterCase{100, 100, 107, 107.5, -3, -4}, // -7 → -3; -7.5 → -8 → -4
                                           CenterCase{100, 100, 100.4, 99.6, 0, 0}));
