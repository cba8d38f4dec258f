/*
 * Keeps one whole number in step with its text entry. Typed text, calculator results and
 * programmatic values all end in applyNumber, which rounds, limits or rejects the number, rewrites
 * the entry and emits Change only if the stored value differs. Typed text gets there through
 * commitText, which the event filter runs on Enter and on loss of focus, and openCalculator before
 * it shows the popup. Until then Value() still returns the previous number.
 */
#include "widgets/ctlNumPicker.h"

#include "widgets/NumPickerCalculator.h"
#include "widgets/Twips.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolTip>
#include <cmath>

ctlNumPicker::ctlNumPicker(QWidget *parent) : QWidget(parent)
{
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("caption"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("number"));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ten digits are enough for 2147483647; larger entries such as 9999999999 also pass here and
    // are capped in applyNumber.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), m_edit));
    m_edit->installEventFilter(this);
    m_label->setBuddy(m_edit);
    m_button = new QPushButton(QStringLiteral("…"), this);
    m_button->setObjectName(QStringLiteral("calculator"));
    m_button->setAutoDefault(true); // Enter on the focused button opens the calculator
    m_button->installEventFilter(this);
    setFocusProxy(m_edit);
    // Taken on Enter and when the focus leaves (editingFinished would skip an unmodified or
    // programmatically emptied entry); both in eventFilter.
    connect(m_button, &QPushButton::clicked, this, &ctlNumPicker::openCalculator);
    showValue();
}

QVariant ctlNumPicker::Value() const { return QVariant::fromValue<qint32>(m_value); }

void ctlNumPicker::setValue(const QVariant &value)
{
    bool ok = false;
    const double d = value.isNull() ? 0.0 : value.toDouble(&ok);
    // Null counts as 0, while a value that cannot be converted is passed as -1 so that applyNumber
    // rejects it and keeps the old number. With fromUser false, a required picker may be set to 0
    // without receiving its default.
    applyNumber(value.isNull() ? 0.0 : (ok ? d : -1.0), false);
}

void ctlNumPicker::setWidthLabel(qint32 twips)
{
    m_widthLabel = twips;
    arrange();
}

void ctlNumPicker::setCaption(const QString &caption) { m_label->setText(caption); }

QString ctlNumPicker::caption() const { return m_label->text(); }

void ctlNumPicker::setMaxValue(const QString &max)
{
    bool ok = false;
    const qint32 v = max.trimmed().toInt(&ok);
    // Unreadable, negative or too large text leaves the previous limit in place. A new limit
    // applies to numbers taken from then on; the stored one is not checked again here.
    if (ok && v >= 0)
        m_max = v;
}

void ctlNumPicker::setDefaultValue(const QString &value)
{
    bool ok = false;
    const qint32 v = value.trimmed().toInt(&ok);
    // Unlike the limit, an unreadable default does not keep its predecessor but becomes 0.
    m_default = ok ? v : 0;
}

void ctlNumPicker::setToolTipTextButton(const QString &text) { m_button->setToolTip(text); }

// An empty message clears the earlier complaint and its tooltip.
void ctlNumPicker::complain(const QString &message)
{
    m_message = message;
    m_edit->setToolTip(message);
    if (!message.isEmpty() && m_edit->isVisible())
        QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), message, m_edit);
}

// Whole numbers from 0 to the highest value; the format "###0" has no decimals, so a
// fraction from the calculator is rounded.
void ctlNumPicker::applyNumber(double number, bool fromUser)
{
    QString message;
    qint64 v = std::llround(number);
    if (!std::isfinite(number) || v < 0) {
        message = QStringLiteral("Nur Zahlen von 0 bis %1 sind erlaubt.").arg(m_max);
        v = m_value;
    } else if (v > m_max) {
        message = QStringLiteral("Der Wert darf höchstens %1 sein.").arg(m_max);
        v = m_max;
    }
    // Runs after the range check, so a rejected entry that falls back to a stored 0 also takes the
    // default. With a limit of 100, 250 becomes 100, 2.5 becomes 3, and -5 leaves the old value.
    if (v == 0 && m_required && fromUser) {
        message = QStringLiteral("Ein Wert ist erforderlich; der Vorgabewert %1 wurde eingesetzt.").arg(m_default);
        v = m_default;
    }
    complain(message);
    // Compared before the assignment; Change is emitted last, so its receivers find both Value()
    // and the entry up to date.
    const bool changed = v != m_value;
    m_value = static_cast<qint32>(v);
    showValue();
    if (changed)
        Q_EMIT Change();
}

void ctlNumPicker::commitText()
{
    const QString text = m_edit->text().trimmed();
    // Read as a double because a ten-digit entry can exceed 32 bits; toInt would fail where the
    // limit should apply.
    applyNumber(text.isEmpty() ? 0.0 : text.toDouble(), true);
}

void ctlNumPicker::showValue()
{
    // Zero has an empty display section.
    m_edit->setText(m_value == 0 ? QString() : QString::number(m_value));
}

void ctlNumPicker::openCalculator()
{
    if (m_calculator)
        return;
    // Takes pending text first, so the calculator starts from the number just typed.
    commitText();
    auto *calc = new NumPickerCalculator(this, m_value);
    m_calculator = calc;
    connect(calc, &NumPickerCalculator::accepted, this, [this](double v) {
        applyNumber(v, true);
        m_edit->setFocus();
    });
    calc->adjustSize();
    calc->move(m_edit->mapToGlobal(QPoint(0, m_edit->height())));
    calc->show();
    calc->setFocus();
}

bool ctlNumPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The Enter key of the numeric keypad carries KeypadModifier, which would otherwise fail
        // the comparison with NoModifier.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_F4 && mods == Qt::NoModifier)
            || (key->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
            openCalculator();
            return true;
        }
        // Enter takes the number and nothing else: a QLineEdit passes it on, and the window
        // would take it for its default button "Ausführen".
        if (watched == m_edit && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && mods == Qt::NoModifier) {
            commitText();
            return true;
        }
    } else if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // The event is not consumed, so the entry still does its own focus handling.
        commitText();
    } else if (watched == m_edit && event->type() == QEvent::FocusIn && m_forceFocus) {
        // Select the whole number so that typing replaces it.
        QTimer::singleShot(0, m_edit, &QLineEdit::selectAll);
    }
    return QWidget::eventFilter(watched, event);
}

void ctlNumPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void ctlNumPicker::arrange()
{
    const int h = height();
    // The caption is served first, then the button, and the entry gets the rest: at width 200,
    // height 24 and a caption of 110 pixels, the button takes 16 and the entry 74. Capping the
    // caption at the full width keeps the button's upper bound from going negative.
    const int labelW = qBound(0, Twips::toPixelsX(this, m_widthLabel), width());
    // A narrow button leaves the four digits of a year room beside a 1650-twip caption.
    const int buttonW = qBound(0, qMax(12, h * 2 / 3), width() - labelW);
    m_label->setGeometry(0, 0, labelW, h);
    m_edit->setGeometry(labelW, 0, qMax(0, width() - labelW - buttonW), h);
    m_button->setGeometry(width() - buttonW, 0, qMax(0, buttonW), h);
}
