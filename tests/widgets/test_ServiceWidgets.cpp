#include "errors/BSErrorHandling.h"
#include "errors/ComponentFactory.h"
#include "service/BS0006ServiceBAS.h"
#include "support/ErrorOf.h"
#include "widgets/BSHelpClass.h"
#include "widgets/ComboBoxRoutines.h"
#include "widgets/MessageBoxService.h"

#include <QComboBox>
#include <gtest/gtest.h>

// The service module's routines that work on windows: the combo-box routines on a real combo
// box, and the help component that the program installs.
namespace {
const QString CRLF = QStringLiteral("\r\n");

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxService::setTestMode(true);
        ComponentFactory<IBSHelpClass>::setCreator({});
        BSHelpClass::clearCalls();
        Err().Clear();
    }
    void TearDown() override { Err().Clear(); }
};
} // namespace

TEST_F(ServiceTest, ComboFillAppendsEntriesWithItemData)
{
    QComboBox cbo;
    cbo.addItem(QStringLiteral("schon da"));
    BS_mFuelleCombobox(&cbo, {QVariantList{1, QStringLiteral("Eins")}, QVariantList{QStringLiteral("2"), 2},
                              QVariantList{2.5, QStringLiteral("gerade")},
                              QVariantList{3.5, QStringLiteral("aufrunden"), QStringLiteral("Rest")}});
    ASSERT_EQ(cbo.count(), 5);
    EXPECT_EQ(cbo.itemText(0), QStringLiteral("schon da"));
    EXPECT_EQ(cbo.itemText(2), QStringLiteral("2"));
    const QList<int> data{cbo.itemData(1).toInt(), cbo.itemData(2).toInt(), cbo.itemData(3).toInt(),
                          cbo.itemData(4).toInt()};
    EXPECT_EQ(data, QList<int>({1, 2, 2, 4}));
}

struct BadListCase {
    QVariantList element;
    qint32 number;
};
class ComboFillErrorTest : public ServiceTest, public ::testing::WithParamInterface<BadListCase> {};
TEST_P(ComboFillErrorTest, FailsWithContextLineAfterEntriesSoFar)
{
    QComboBox cbo;
    const VbError e = errorOf([&] {
        BS_mFuelleCombobox(&cbo, {QVariantList{1, QStringLiteral("gut")}, GetParam().element});
    });
    EXPECT_EQ(e.number(), GetParam().number);
    EXPECT_EQ(e.source(), CRLF + QStringLiteral("BS0006Service.BS_mFuelleCombobox"));
    EXPECT_GE(cbo.count(), 1);
}
INSTANTIATE_TEST_SUITE_P(Bad, ComboFillErrorTest,
                         ::testing::Values(BadListCase{QVariantList{1}, ErrNo::SubscriptOutOfRange},
                                           BadListCase{QVariantList{QStringLiteral("abc"), QStringLiteral("x")},
                                                       ErrNo::TypeMismatch},
                                           BadListCase{QVariantList{3e10, QStringLiteral("x")}, ErrNo::Overflow}));

TEST_F(ServiceTest, ComboFindSelectsFirstMatchOrLeavesSelection)
{
    QComboBox cbo;
    BS_mFuelleCombobox(&cbo, {QVariantList{10, QStringLiteral("a")}, QVariantList{20, QStringLiteral("b")},
                              QVariantList{20, QStringLiteral("c")}});
    cbo.setCurrentIndex(0);
    BS_mFindCboItemData(&cbo, 20);
    EXPECT_EQ(cbo.currentIndex(), 1);
    BS_mFindCboItemData(&cbo, 99);
    EXPECT_EQ(cbo.currentIndex(), 1);

    const VbError e = errorOf([] { BS_mFindCboItemData(static_cast<QComboBox *>(nullptr), 1); });
    EXPECT_EQ(e.number(), ErrNo::ObjectMissing);
    EXPECT_EQ(e.source(), CRLF + QStringLiteral("BS0006Service.BS_mFindCboItemData"));
}

TEST_F(ServiceTest, WinHelpOfTheProgramSaysThereIsNoHelpAndRecordsTheCall)
{
    BS_gWinHelp(1, 2, 3, 4);
    ASSERT_EQ(BSHelpClass::calls().size(), 1);
    const auto c = BSHelpClass::calls().first();
    EXPECT_EQ(QList<int>({c.a, c.b, c.c, c.d}), QList<int>({1, 2, 3, 4}));
    EXPECT_EQ(MessageBoxService::last().title, QStringLiteral("Hilfe"));
}
