#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Rows for a table that can be looked at, saved as CSV and printed ("Einzelheiten …").
struct RowTable {
    QString title;   // the window title, the heading when printed
    QString summary; // a line above the table
    QStringList header;
    QList<QStringList> rows;
};

// What a changeover run asks of the person who started it and shows them: its questions and
// messages, its progress, the hourglass and the offer to show the protocol. The window answers
// with its message boxes and its progress window; the headless driver answers every question with
// Yes and prints the rest. A test answers in advance.
class RunUi {
public:
    // The kinds of box and the buttons, numbered as the message-box service numbers them.
    enum Icon { Information = 1, Warning = 2, Question = 4 };
    enum Button { NoButton = 0, Ok = 0x00000400, Yes = 0x00004000, No = 0x00010000, Cancel = 0x00400000 };
    using Buttons = int; // Button values or-ed

    virtual ~RunUi() = default;

    // A message box: the button pressed (the default one where nobody can press one).
    virtual Button show(const QString &text, Icon icon, Buttons buttons = Ok, Button defaultButton = NoButton) = 0;

    // The question before a run. `details` makes the table of what the run would leave at the
    // source office (nullopt when it was stopped); the window offers it as "Einzelheiten …" and
    // asks again afterwards. Without one who could look at it, the question alone.
    using Details = std::function<std::optional<RowTable>()>;
    virtual Button askBeforeRun(const QString &text, const Details &details)
    {
        (void)details;
        return show(text, Question, Yes | No, No);
    }

    // The progress window of a run, a count or an operation of the journal: opened with its
    // first text, then the category whose step runs (-1: the synchronisation, -2: the check
    // after the run) as step of steps,
    // the rows moved so far (the run state's rowsMoved), closed at the end.
    virtual void beginProgress(const QString &text) = 0;
    virtual void progress(int category, int step, int steps) = 0;
    virtual void rowsMoved() = 0;
    virtual void endProgress() = 0;
    virtual void hourglass(bool on) = 0;

    // Rows have moved: what a preview showed before is out of date.
    virtual void rowsChanged() = 0;
    // The scheduler service once more before the question; false: the run is refused (the person
    // has been told).
    virtual bool schedulerAvailable() = 0;
    // Opens the protocol of the program (after "Ja" to the closing question).
    virtual void showProtocol() = 0;
    // The program was asked to end during the run: it ends now.
    virtual void quit() = 0;
};
