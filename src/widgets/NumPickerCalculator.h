#pragma once

#include "widgets/Calculator.h"

#include <QFrame>
#include <optional>

class QLineEdit;

// The number picker's calculator: a small popup below the picker with a display and the keys
// of a pocket calculator. "Übernehmen" (or Enter) hands the result to the picker through
// accepted(); Escape or a click outside closes it without a result.
class NumPickerCalculator : public QFrame {
    Q_OBJECT
public:
    explicit NumPickerCalculator(QWidget *parent, double start);

    Calculator &calculator() { return m_calc; }
    QString displayText() const;
    // Presses keys as the buttons would; used by the buttons and by tests.
    void pressKeys(const QString &keys);
    void accept();

Q_SIGNALS:
    void accepted(double value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    Calculator m_calc;
    QLineEdit *m_display = nullptr;
};
