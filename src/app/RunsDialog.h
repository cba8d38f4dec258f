#pragma once

#include "changeover/RunJournal.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTableWidget;

// "Umstellungen": the changeovers of the run journal, newest first (date, user, offices, what
// moved, state, the categories not moved), the button that undoes the chosen one and the one that
// repeats its steps that did not go through, and the one that checks it again ("Nachprüfen …",
// its newest result in a column). The window does both itself (undoRequested,
// repeatRequested) and hands the list back afterwards. Never modal for the program: open().
class RunsDialog : public QDialog {
    Q_OBJECT
public:
    explicit RunsDialog(const QList<RunInfo> &runs, QWidget *parent = nullptr);

    void setRuns(const QList<RunInfo> &runs);
    QTableWidget *table() const { return m_table; }

Q_SIGNALS:
    void undoRequested(qint32 runId);
    void repeatRequested(qint32 runId);
    void checkRequested(qint32 runId);

private:
    void updateButtons();

    QList<RunInfo> m_runs;
    QTableWidget *m_table = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_repeat = nullptr;
    QPushButton *m_check = nullptr;
};
