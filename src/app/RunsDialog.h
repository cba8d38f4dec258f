#pragma once

#include "changeover/RunJournal.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTableWidget;

// "Umstellungen": the changeovers of the run journal, newest first (date, user, offices, what
// moved, state), and the button that undoes the chosen one. The window does the undo itself
// (undoRequested) and hands the list back afterwards. Never modal for the program: open().
class RunsDialog : public QDialog {
    Q_OBJECT
public:
    explicit RunsDialog(const QList<RunInfo> &runs, QWidget *parent = nullptr);

    void setRuns(const QList<RunInfo> &runs);
    QTableWidget *table() const { return m_table; }

Q_SIGNALS:
    void undoRequested(qint32 runId);

private:
    void updateButtons();

    QList<RunInfo> m_runs;
    QTableWidget *m_table = nullptr;
    QPushButton *m_undo = nullptr;
};
