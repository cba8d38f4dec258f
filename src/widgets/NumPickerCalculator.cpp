#include "widgets/NumPickerCalculator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

NumPickerCalculator::NumPickerCalculator(QWidget *parent, double start) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("NumPickerCalculator"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    m_display = new QLineEdit(this);
    m_display->setObjectName(QStringLiteral("display"));
    m_display->setReadOnly(true);
    m_display->setAlignment(Qt::AlignRight);
    m_display->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(m_display, 0, 0, 1, 4);

    // Label shown, keys sent to the calculator.
    struct Key {
        const char16_t *label;
        QChar key;
        int row;
        int col;
    };
    static const Key keys[] = {
        {u"7", u'7', 1, 0},       {u"8", u'8', 1, 1}, {u"9", u'9', 1, 2}, {u"\u00f7", u'/', 1, 3},
        {u"4", u'4', 2, 0},       {u"5", u'5', 2, 1}, {u"6", u'6', 2, 2}, {u"\u00d7", u'*', 2, 3},
        {u"1", u'1', 3, 0},       {u"2", u'2', 3, 1}, {u"3", u'3', 3, 2}, {u"\u2212", u'-', 3, 3},
        {u"0", u'0', 4, 0},       {u",", u',', 4, 1}, {u"C", u'C', 4, 2}, {u"+", u'+', 4, 3},
        {u"\u2190", u'\b', 5, 0}, {u"=", u'=', 5, 1},
    };
    for (const Key &k : keys) {
        auto *b = new QPushButton(QString::fromUtf16(k.label), this);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(32, 26);
        const QChar key = k.key;
        connect(b, &QPushButton::clicked, this, [this, key] { pressKeys(QString(key)); });
        grid->addWidget(b, k.row, k.col);
    }
    auto *take = new QPushButton(QStringLiteral("Übernehmen"), this);
    take->setObjectName(QStringLiteral("accept"));
    take->setFocusPolicy(Qt::NoFocus);
    connect(take, &QPushButton::clicked, this, &NumPickerCalculator::accept);
    grid->addWidget(take, 5, 2, 1, 2);

    if (start != 0.0) {
        m_calc.pressAll(QString::number(start, 'g', 15).replace(u'.', u','));
    }
    refresh();
}

QString NumPickerCalculator::displayText() const { return m_display->text(); }

void NumPickerCalculator::refresh() { m_display->setText(m_calc.display()); }

void NumPickerCalculator::pressKeys(const QString &keys)
{
    m_calc.pressAll(keys);
    refresh();
}

void NumPickerCalculator::accept()
{
    m_calc.finish();
    refresh();
    const std::optional<double> v = m_calc.value();
    if (!v)
        return; // the display says what is wrong; C starts again
    Q_EMIT accepted(*v);
    close();
}

void NumPickerCalculator::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: accept(); return;
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Backspace: pressKeys(QStringLiteral("\b")); return;
    case Qt::Key_Delete: pressKeys(QStringLiteral("C")); return;
    default: break;
    }
    const QString text = event->text();
    if (text.size() == 1 && m_calc.press(text.at(0))) {
        refresh();
        return;
    }
    QFrame::keyPressEvent(event);
}
