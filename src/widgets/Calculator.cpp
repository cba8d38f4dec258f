#include "widgets/Calculator.h"

#include <QLocale>
#include <cmath>

namespace {
QChar normaliseOperator(QChar key)
{
    switch (key.unicode()) {
    case u'+': return u'+';
    case u'-':
    case u'\u2212': return u'-';
    case u'*':
    case u'x':
    case u'X':
    case u'\u00d7': return u'*';
    case u'/':
    case u'\u00f7':
    case u':': return u'/';
    default: return {};
    }
}
} // namespace

QString Calculator::format(double v)
{
    if (v == 0.0)
        v = 0.0; // no "-0"
    QString s = QString::number(v, 'g', 15);
    if (s.contains(u'e'))
        return s.replace(u'.', u',');
    return s.replace(u'.', u',');
}

void Calculator::clear()
{
    m_entry = QStringLiteral("0");
    m_accumulator = 0.0;
    m_pending = QChar();
    m_fresh = true;
    m_error.clear();
}

void Calculator::applyPending()
{
    const double rhs = QLocale::c().toDouble(QString(m_entry).replace(u',', u'.'));
    double r = m_accumulator;
    switch (m_pending.unicode()) {
    case u'+': r = m_accumulator + rhs; break;
    case u'-': r = m_accumulator - rhs; break;
    case u'*': r = m_accumulator * rhs; break;
    case u'/':
        if (rhs == 0.0) {
            m_error = QStringLiteral("Division durch 0");
            return;
        }
        r = m_accumulator / rhs;
        break;
    default: r = rhs; break;
    }
    if (!std::isfinite(r)) {
        m_error = QStringLiteral("Überlauf");
        return;
    }
    m_accumulator = r;
    m_entry = format(r);
}

bool Calculator::press(QChar key)
{
    if (key == u'C' || key == u'c') {
        clear();
        return true;
    }
    if (hasError())
        return false; // only C leaves the error
    if (key.isDigit() && key.unicode() < 128) {
        if (m_fresh) {
            m_entry = key;
            m_fresh = false;
        } else if (m_entry.size() < 15) {
            m_entry = (m_entry == QLatin1String("0")) ? QString(key) : m_entry + key;
        }
        return true;
    }
    if (key == u',' || key == u'.') {
        if (m_fresh) {
            m_entry = QStringLiteral("0,");
            m_fresh = false;
        } else if (!m_entry.contains(u',')) {
            m_entry += u',';
        }
        return true;
    }
    if (key == u'\b') {
        if (!m_fresh) {
            m_entry.chop(1);
            if (m_entry.isEmpty() || m_entry == QLatin1String("-"))
                m_entry = QStringLiteral("0");
        }
        return true;
    }
    if (key == u'=' || key == u'\r' || key == u'\n') {
        finish();
        return true;
    }
    const QChar op = normaliseOperator(key);
    if (op.isNull())
        return false;
    if (!m_pending.isNull() && !m_fresh)
        applyPending();
    else if (m_pending.isNull())
        m_accumulator = QLocale::c().toDouble(QString(m_entry).replace(u',', u'.'));
    m_pending = op;
    m_fresh = true;
    return true;
}

void Calculator::pressAll(const QString &keys)
{
    for (QChar k : keys)
        press(k);
}

void Calculator::finish()
{
    if (hasError() || m_pending.isNull())
        return;
    applyPending();
    m_pending = QChar();
    m_fresh = true;
}

QString Calculator::display() const { return hasError() ? m_error : m_entry; }

std::optional<double> Calculator::value() const
{
    if (hasError())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(QString(m_entry).replace(u',', u'.'), &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}
