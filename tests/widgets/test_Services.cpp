#include "errors/BSErrorHandling.h"
#include "errors/ComponentFactory.h"
#include "widgets/BSErrorClass.h"
#include "widgets/CursorService.h"
#include "widgets/MessageBoxService.h"
#include "widgets/ProblemReportDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Answered message boxes, nothing recorded yet, the pointer at rest.
class WidgetServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxService::setTestMode(true);
        ComponentFactory<IBSErrorClass>::setCreator({});
        BSErrorClass::clearReports();
        CursorService::restore();
        CursorService::clearChanges();
        Err().Clear();
    }
    void TearDown() override
    {
        ComponentFactory<IBSErrorClass>::setCreator({});
        Err().Clear();
    }
};
} // namespace

TEST_F(WidgetServicesTest, MessageBoxAnswersQueueInOrderThenDefaultButton)
{
    MessageBoxService::setNextAnswer(MessageBoxService::No);
    MessageBoxService::setNextAnswer(MessageBoxService::Yes);
    const auto yesNo = MessageBoxService::Yes | MessageBoxService::No;
    EXPECT_EQ(MessageBoxService::show(nullptr, QStringLiteral("eins?"), QStringLiteral("T"),
                                      MessageBoxService::Question, yesNo, MessageBoxService::Yes),
              MessageBoxService::No);
    EXPECT_EQ(MessageBoxService::show(nullptr, QStringLiteral("zwei?"), QStringLiteral("T"),
                                      MessageBoxService::Question, yesNo, MessageBoxService::No),
              MessageBoxService::Yes);
    EXPECT_EQ(MessageBoxService::show(nullptr, QStringLiteral("drei?"), QStringLiteral("T"),
                                      MessageBoxService::Question, yesNo, MessageBoxService::No),
              MessageBoxService::No);
    EXPECT_EQ(
        MessageBoxService::show(nullptr, QStringLiteral("Hinweis"), QStringLiteral("T"), MessageBoxService::Warning),
        MessageBoxService::Ok);
    ASSERT_EQ(MessageBoxService::shown().size(), 4);
    EXPECT_EQ(MessageBoxService::shown().at(1).text, QStringLiteral("zwei?"));
    EXPECT_EQ(MessageBoxService::shown().at(1).defaultButton, MessageBoxService::No);
    EXPECT_EQ(MessageBoxService::shown().at(1).answer, MessageBoxService::Yes);
    EXPECT_EQ(MessageBoxService::last().icon, MessageBoxService::Warning);
    EXPECT_EQ(MessageBoxService::pendingAnswers(), 0);
}

TEST_F(WidgetServicesTest, CursorIsAStateNotAStack)
{
    CursorService::setHourglass();
    CursorService::setHourglass();
    EXPECT_TRUE(CursorService::isHourglass());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    CursorService::restore();
    EXPECT_FALSE(CursorService::isHourglass());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    CursorService::restore();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    using P = CursorService::Pointer;
    EXPECT_EQ(CursorService::changes(), QList<P>({P::Hourglass, P::Hourglass, P::Default, P::Default}));
}

TEST_F(WidgetServicesTest, ProblemReportDialogShowsSelectableFieldsAndCopies)
{
    ProblemReportDialog dlg(-2147217900, QStringLiteral("Falsche Syntax\r\n\r\nSELECT 1"),
                            QStringLiteral("stamp\r\nVemoKanzleiumstellung.frm.mShowKunden"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Problembericht"));
    auto *number = dlg.findChild<QLineEdit *>(QStringLiteral("txtNumber"));
    auto *description = dlg.findChild<QPlainTextEdit *>(QStringLiteral("txtDescription"));
    auto *source = dlg.findChild<QPlainTextEdit *>(QStringLiteral("txtSource"));
    ASSERT_TRUE(number && description && source);
    EXPECT_EQ(number->text(), QStringLiteral("-2147217900"));
    EXPECT_TRUE(number->isReadOnly());
    EXPECT_EQ(description->toPlainText(), QStringLiteral("Falsche Syntax\n\nSELECT 1"));
    EXPECT_TRUE(description->isReadOnly());
    EXPECT_TRUE(source->textInteractionFlags() & Qt::TextSelectableByMouse);

    auto *copy = dlg.findChild<QPushButton *>(QStringLiteral("cmdKopieren"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Kopieren"));
    QApplication::clipboard()->clear();
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("*** Problembericht ***\nFehler-Nr: -2147217900\nFalsche Syntax\n\nSELECT 1"
                             "\n\nFehlerquelle: stamp\nVemoKanzleiumstellung.frm.mShowKunden"));
}

// What the program installs for error reporting: the real problem report (recorded where no modal
// window may open), the pointer back to the arrow, and the fallback box with the stop icon.
TEST_F(WidgetServicesTest, TheProgramsErrorReportingShowsTheReportOrTheStopBox)
{
    CursorService::setHourglass();
    Err() = {-1, QStringLiteral("Fehler"), QStringLiteral("Quelle"), 0};
    BS_gRaiseError(QStringLiteral("Form_Load"), QStringLiteral("frmKanzleiumstellung"), false, {});
    EXPECT_FALSE(CursorService::isHourglass());
    ASSERT_EQ(BSErrorClass::reports().size(), 1);
    EXPECT_EQ(BSErrorClass::reports().first().number, -1);
    EXPECT_TRUE(MessageBoxService::shown().isEmpty());

    ComponentFactory<IBSErrorClass>::setCreator([] { return std::unique_ptr<IBSErrorClass>(); });
    ErrorRecord err{440, QStringLiteral("Automatisierungsfehler"), QStringLiteral("Quelle"), 0};
    BS_gErrorHandling(err);
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    const auto box = MessageBoxService::last();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral(
        "*** Problembericht ***\r\nFehler-Nr: 440\r\nAutomatisierungsfehler\r\n\r\nFehlerquelle: Quelle")))
        << box.text.toStdString();
    EXPECT_EQ(box.title, QStringLiteral("Problembericht"));
    EXPECT_EQ(box.icon, MessageBoxService::Critical);
    EXPECT_EQ(box.buttons, MessageBoxService::Buttons(MessageBoxService::Ok));
    EXPECT_EQ(box.defaultButton, MessageBoxService::Ok);
}
