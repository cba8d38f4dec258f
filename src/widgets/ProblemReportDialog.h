#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

// The problem report: number, description and source, read-only but selectable, and a
// "Kopieren" button that puts the whole report on the clipboard.
class ProblemReportDialog : public QDialog {
    Q_OBJECT
public:
    ProblemReportDialog(qint32 number, const QString &description, const QString &source, QWidget *parent = nullptr);

    // The report as plain text, as "Kopieren" puts it on the clipboard.
    QString reportText() const;

public Q_SLOTS:
    void copyToClipboard();

private:
    qint32 m_number;
    QString m_description;
    QString m_source;
};
