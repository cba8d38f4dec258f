#include "widgets/ProblemReportDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The texts are built with CR LF; a text field and the clipboard here want plain line feeds.
QString toLf(QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

QPlainTextEdit *readOnlyText(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(toLf(text), parent);
    edit->setObjectName(objectName);
    edit->setReadOnly(true);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return edit;
}
} // namespace

ProblemReportDialog::ProblemReportDialog(qint32 number, const QString &description, const QString &source,
                                         QWidget *parent)
    : QDialog(parent), m_number(number), m_description(description), m_source(source)
{
    setObjectName(QStringLiteral("ProblemReportDialog"));
    setWindowTitle(QStringLiteral("Problembericht"));
    setModal(true);

    auto *numberEdit = new QLineEdit(QString::number(number), this);
    numberEdit->setObjectName(QStringLiteral("txtNumber"));
    numberEdit->setReadOnly(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Fehler-Nr:"), numberEdit);
    form->addRow(QStringLiteral("Beschreibung:"), readOnlyText(description, QStringLiteral("txtDescription"), this));
    form->addRow(QStringLiteral("Fehlerquelle:"), readOnlyText(source, QStringLiteral("txtSource"), this));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton *copy = buttons->addButton(QStringLiteral("Kopieren"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("cmdKopieren"));
    connect(copy, &QPushButton::clicked, this, &ProblemReportDialog::copyToClipboard);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(640, 420);
}

QString ProblemReportDialog::reportText() const
{
    return toLf(QStringLiteral("*** Problembericht ***\r\nFehler-Nr: ") + QString::number(m_number)
                + QStringLiteral("\r\n") + m_description + QStringLiteral("\r\n\r\nFehlerquelle: ") + m_source);
}

void ProblemReportDialog::copyToClipboard()
{
    if (QClipboard *cb = QApplication::clipboard())
        cb->setText(reportText());
}
