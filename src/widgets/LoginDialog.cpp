#include "widgets/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Anmeldung"));
    setModal(true);

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("txtBenutzer"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPasswort"));
    m_password->setEchoMode(QLineEdit::Password);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblMeldung"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_message->hide();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Benutzer:"), m_user);
    form->addRow(QStringLiteral("&Passwort:"), m_password);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("Anmelden"));
    m_countdown = new QTimer(this);
    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, [this] { setWaitSeconds(m_waitLeft - 1); });
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Bitte melden Sie sich mit Ihrem Benutzernamen und Passwort an."), this));
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

void LoginDialog::setUser(const QString &user)
{
    m_user->setText(user);
    (user.isEmpty() ? m_user : m_password)->setFocus();
}

void LoginDialog::setMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

QString LoginDialog::user() const { return m_user->text(); }
QString LoginDialog::password() const { return m_password->text(); }
void LoginDialog::clearPassword() { m_password->clear(); }

void LoginDialog::setWaitSeconds(int seconds)
{
    m_waitLeft = std::max(seconds, 0);
    m_ok->setEnabled(m_waitLeft == 0);
    m_ok->setText(m_waitLeft == 0 ? QStringLiteral("Anmelden") : QStringLiteral("Anmelden (%1)").arg(m_waitLeft));
    if (m_waitLeft == 0)
        m_countdown->stop();
    else if (!m_countdown->isActive())
        m_countdown->start();
}
