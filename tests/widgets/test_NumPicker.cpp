#include "widgets/Calculator.h"
#include "widgets/ctlNumPicker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(NumPicker, CalculatorWorksFromLeftToRight)
{
    struct Case {
        const char16_t *keys;
        const char16_t *display;
    };
    const Case cases[] = {
        {u"2+3*4=", u"20"},
        {u"2000+5=", u"2005"},
        {u"7/2=", u"3,5"},
        {u"1,5*2=", u"3"},
        {u"9-12=", u"-3"},
        {u"123\b\b", u"1"},
        {u"5/0=", u"Division durch 0"},
        {u"5/0=7", u"Division durch 0"}, // only C leaves the error
        {u"5/0=C8", u"8"},
        {u"4+=", u"8"}, // the entry is used again
        {u"3++2=", u"5"},
        {u"12+3", u"3"}, // the display shows the current entry
    };
    for (const Case &c : cases) {
        Calculator calc;
        calc.pressAll(QString::fromUtf16(c.keys));
        EXPECT_EQ(calc.display(), QString::fromUtf16(c.display)) << QString::fromUtf16(c.keys).toStdString();
    }
    Calculator calc;
    calc.pressAll(QStringLiteral("2000+24"));
    calc.finish();
    EXPECT_EQ(calc.value(), 2024.0);
}

struct Picker {
    QWidget window;
    ctlNumPicker *picker = new ctlNumPicker(&window);
    QLineEdit *other = new QLineEdit(&window);
    Picker()
    {
        picker->setMaxValue(QStringLiteral("2099"));
        picker->setDefaultValue(QStringLiteral("2000"));
        picker->setRequired(true);
        picker->setValue(2000);
        picker->setCaption(QStringLiteral("Ab Auftragsjahr"));
        picker->setGeometry(0, 0, 160, 21);
        other->setGeometry(0, 40, 100, 21);
        window.resize(200, 80);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void type(const QString &text)
    {
        picker->edit()->setFocus();
        picker->edit()->selectAll();
        QTest::keyClicks(picker->edit(), text);
        other->setFocus();
    }
};

TEST(NumPicker, TakesWholeNumbersUpToTheHighestValue)
{
    Picker p;
    QSignalSpy change(p.picker, &ctlNumPicker::Change);
    EXPECT_EQ(p.picker->Value(), QVariant::fromValue<qint32>(2000));
    EXPECT_EQ(p.picker->edit()->text(), QStringLiteral("2000"));

    p.type(QStringLiteral("2015"));
    EXPECT_EQ(p.picker->Value().toInt(), 2015);
    EXPECT_EQ(change.count(), 1);

    p.type(QStringLiteral("2150"));
    EXPECT_EQ(p.picker->Value().toInt(), 2099);
    EXPECT_EQ(p.picker->lastMessage(), QStringLiteral("Der Wert darf höchstens 2099 sein."));

    p.type(QStringLiteral("x-1")); // not a digit: nothing typed but "1"
    EXPECT_EQ(p.picker->Value().toInt(), 1);

    // Required: an empty entry takes the default again.
    p.picker->edit()->setFocus();
    p.picker->edit()->clear();
    p.other->setFocus();
    EXPECT_EQ(p.picker->Value().toInt(), 2000);
    EXPECT_FALSE(p.picker->lastMessage().isEmpty());

    // Not required: empty is 0 and shows empty.
    p.picker->setRequired(false);
    p.picker->edit()->setFocus();
    p.picker->edit()->clear();
    p.other->setFocus();
    EXPECT_EQ(p.picker->Value().toInt(), 0);
    EXPECT_EQ(p.picker->edit()->text(), QString());
}

TEST(NumPicker, F4OpensTheCalculatorWhoseResultIsTaken)
{
    Picker p;
    p.picker->edit()->setFocus();
    QTest::keyClick(p.picker->edit(), Qt::Key_F4);
    NumPickerCalculator *calc = p.picker->calculator();
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->displayText(), QStringLiteral("2000"));
    calc->pressKeys(QStringLiteral("+7"));
    QTest::keyClick(calc, Qt::Key_Return);
    EXPECT_EQ(p.picker->Value().toInt(), 2007);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.picker->calculator() == nullptr; }));

    // The button opens it too; a result above the highest value is cut to it.
    QTest::mouseClick(p.picker->calculatorButton(), Qt::LeftButton);
    calc = p.picker->calculator();
    ASSERT_NE(calc, nullptr);
    calc->pressKeys(QStringLiteral("*2"));
    calc->accept();
    EXPECT_EQ(p.picker->Value().toInt(), 2099);

    // Escape closes it without a result.
    QTest::mouseClick(p.picker->calculatorButton(), Qt::LeftButton);
    calc = p.picker->calculator();
    ASSERT_NE(calc, nullptr);
    calc->pressKeys(QStringLiteral("C5"));
    QTest::keyClick(calc, Qt::Key_Escape);
    EXPECT_EQ(p.picker->Value().toInt(), 2099);
}

TEST(NumPicker, WidthLabelSizesTheCaption)
{
    Picker p;
    p.picker->setGeometry(0, 0, 160, 21); // 2400 twips at 96 dpi
    p.picker->setWidthLabel(1650);
    EXPECT_EQ(p.picker->WidthLabel(), 1650);
    EXPECT_EQ(p.picker->captionLabel()->width(), qRound(1650 * p.picker->logicalDpiX() / 1440.0));
    EXPECT_EQ(p.picker->calculatorButton()->geometry().right(), p.picker->width() - 1);
}

} // namespace
