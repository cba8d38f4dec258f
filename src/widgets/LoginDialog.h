#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The log-in dialog: user name, password and the message of the previous attempt.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    void setUser(const QString &user);
    void setMessage(const QString &message);
    QString user() const;
    QString password() const;
    void clearPassword();
    // Keeps "Anmelden" disabled for this many seconds, counting down on the button.
    void setWaitSeconds(int seconds);

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer *m_countdown = nullptr;
    int m_waitLeft = 0;
};
