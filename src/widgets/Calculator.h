#pragma once

#include <QChar>
#include <QString>
#include <optional>

// The arithmetic of the number picker's calculator: a pocket calculator that works from left
// to right (2 + 3 × 4 = 20), with C to clear and Backspace to take back a digit. Pure logic so
// that it can be tested without a window.
class Calculator {
public:
    // One key: the digits, ',' (or '.') for the decimal point, + - * / (also × ÷ −), '=',
    // 'C' and '\b' (Backspace). Unknown keys are ignored; the answer says whether the key was
    // taken.
    bool press(QChar key);
    void pressAll(const QString &keys);
    void clear();

    // The text shown in the display, German decimal comma.
    QString display() const;
    // The number of the display, or none while the display shows an error.
    std::optional<double> value() const;
    // Finishes a pending operation, as '=' would.
    void finish();
    bool hasError() const { return !m_error.isEmpty(); }

private:
    void applyPending();
    static QString format(double v);

    QString m_entry = QStringLiteral("0");
    double m_accumulator = 0.0;
    QChar m_pending;     // null when no operation waits
    bool m_fresh = true; // the next digit starts a new entry
    QString m_error;
};
