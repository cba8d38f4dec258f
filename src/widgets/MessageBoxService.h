#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <memory>

class QWidget;

// Every message box of the program goes through here, so that a test can answer it in advance
// and see what was shown, and no test ever blocks on a modal box.
//
//   auto a = MessageBoxService::show(this, text, title, MessageBoxService::Question,
//                                    MessageBoxService::Yes | MessageBoxService::No,
//                                    MessageBoxService::No);
//   if (a == MessageBoxService::Yes) ...
//
// Normal runs show a real modal QMessageBox and answer the button the user pressed.
// Tests call setTestMode(true) (e.g. in SetUp/init()); then no real box is ever shown: each box
// is answered with the next queued answer (setNextAnswer), or, with the queue empty, with the
// box's default button (Ok when it has none). On the offscreen platform nobody can press a
// button, so the same applies there even without test mode.
// Every box is recorded (shown()), in test and normal runs, with the answer it got.
class MessageBoxService {
public:
    using Icon = QMessageBox::Icon;             // NoIcon, Information, Warning, Critical, Question
    using Button = QMessageBox::StandardButton; // Ok, Yes, No, Cancel, … ; NoButton = none
    using Buttons = QMessageBox::StandardButtons;
    static constexpr Icon NoIcon = QMessageBox::NoIcon;
    static constexpr Icon Information = QMessageBox::Information;
    static constexpr Icon Warning = QMessageBox::Warning;
    static constexpr Icon Critical = QMessageBox::Critical; // the "stop" icon
    static constexpr Icon Question = QMessageBox::Question;
    static constexpr Button Ok = QMessageBox::Ok;
    static constexpr Button Yes = QMessageBox::Yes;
    static constexpr Button No = QMessageBox::No;
    static constexpr Button Cancel = QMessageBox::Cancel;
    static constexpr Button NoButton = QMessageBox::NoButton;
    // "Einzelheiten …": closes the box like any button; the caller shows the details and asks again.
    static constexpr Button Details = QMessageBox::Help;

    struct Shown {
        QString text;
        QString title;
        Icon icon = NoIcon;
        Buttons buttons;
        Button defaultButton = NoButton;
        Button answer = NoButton;
    };

    // Shows one modal box and answers the button pressed. defaultButton NoButton: Qt's choice.
    static Button show(QWidget *parent, const QString &text, const QString &title, Icon icon, Buttons buttons = Ok,
                       Button defaultButton = NoButton);

    // The box as show() opens it: German buttons, the default button, and wide enough that the
    // window manager shows its whole title (a short text would otherwise make the box so narrow
    // that the title is cut, "Vemo Kanzleium…").
    static std::unique_ptr<QMessageBox> makeBox(QWidget *parent, const QString &text, const QString &title, Icon icon,
                                                Buttons buttons, Button defaultButton);
    // The width a title bar needs for this title: the text, the icon and the window buttons.
    static int titleBarWidth(const QString &title, const QFont &font);

    // False in test mode and on the offscreen platform: then nothing may open a modal window
    // (the problem report dialog asks this too).
    static bool interactive();

    // Test support.
    static void setTestMode(bool on); // also clears the queue and the record
    static bool testMode();
    static void setNextAnswer(Button answer); // queued; one answer per box, first in first out
    // With the queue empty, a box that offers this button gets it instead of its default button
    // (the headless driver answers every question with Yes); NoButton switches it off.
    static void setAnswerWhenNoneQueued(Button answer);
    static int pendingAnswers();
    static const QList<Shown> &shown();
    static Shown last(); // the most recent box, empty when none
    static void clearShown();
};
