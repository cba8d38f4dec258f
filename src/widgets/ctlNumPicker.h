// ctlNumPicker: the number picker control with its calculator.
#pragma once

#include "widgets/NumPickerCalculator.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The suite's number picker: a caption, a whole-number entry and a calculator button (also F4
// and Alt+Down). Enter in the entry takes the number and goes no further.
// Sizes are in twips. Only whole numbers from 0 to the highest value are taken; zero shows
// as an empty entry. A required picker that is left empty takes its default value again.
class ctlNumPicker : public QWidget {
    Q_OBJECT
public:
    explicit ctlNumPicker(QWidget *parent = nullptr);

    // The current number, a variant holding a 32-bit integer (0 when the entry is empty).
    QVariant Value() const;
    void setValue(const QVariant &value);

    // Width of the caption part in twips.
    qint32 WidthLabel() const { return m_widthLabel; }
    void setWidthLabel(qint32 twips);

    // Design settings.
    void setCaption(const QString &caption);
    QString caption() const;
    void setMaxValue(const QString &max);
    qint32 maxValue() const { return m_max; }
    void setDefaultValue(const QString &value);
    qint32 defaultValue() const { return m_default; }
    void setRequired(bool required) { m_required = required; }
    bool required() const { return m_required; }
    void setForceFocus(bool force) { m_forceFocus = force; }
    void setFlags(qint32 flags) { m_flags = flags; }
    qint32 flags() const { return m_flags; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    void setInputFormat(const QString &format) { m_inputFormat = format; }
    void setToolTipTextButton(const QString &text);

    QLineEdit *edit() const { return m_edit; }
    QPushButton *calculatorButton() const { return m_button; }
    QLabel *captionLabel() const { return m_label; }
    // The open calculator popup, or null.
    NumPickerCalculator *calculator() const { return m_calculator; }
    // The last complaint about the input ("" when the input was fine).
    QString lastMessage() const { return m_message; }

public Q_SLOTS:
    void openCalculator();

Q_SIGNALS:
    // The value changed (by typing, the calculator or setValue).
    void Change();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commitText();
    void applyNumber(double number, bool fromUser);
    void showValue();
    void complain(const QString &message);
    void arrange();

    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_button = nullptr;
    QPointer<NumPickerCalculator> m_calculator;
    qint32 m_value = 0;
    qint32 m_max = 2147483647;
    qint32 m_default = 0;
    qint32 m_widthLabel = 1000;
    qint32 m_flags = 0;
    bool m_required = false;
    bool m_forceFocus = false;
    QString m_displayFormat;
    QString m_inputFormat;
    QString m_message;
};
