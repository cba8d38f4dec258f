#include "ErrorsFixture.h"

#include "errors/ProblemReportDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TEST_F(ErrorsTest, MessageBoxAnswersQueueInOrderThenDefaultButton)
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
    EXPECT_EQ(MessageBoxService::show(nullptr, QStringLiteral("Hinweis"), QStringLiteral("T"),
                                      MessageBoxService::Warning),
              MessageBoxService::Ok);
    ASSERT_EQ(MessageBoxService::shown().size(), 4);
    EXPECT_EQ(MessageBoxService::shown().at(1).text, QStringLiteral("zwei?"));
    EXPECT_EQ(MessageBoxService::shown().at(1).defaultButton, MessageBoxService::No);
    EXPECT_EQ(MessageBoxService::shown().at(1).answer, MessageBoxService::Yes);
    EXPECT_EQ(MessageBoxService::last().icon, MessageBoxService::Warning);
    EXPECT_EQ(MessageBoxService::pendingAnswers(), 0);
}

TEST_F(ErrorsTest, CursorIsAStateNotAStack)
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

TEST_F(ErrorsTest, ProblemReportDialogShowsSelectableFieldsAndCopies)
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
