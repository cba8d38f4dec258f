#include "widgets/MessageBoxService.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QQueue>

namespace {
struct State {
    bool testMode = false;
    QQueue<MessageBoxService::Button> answers;
    QList<MessageBoxService::Shown> shown;
    MessageBoxService::Button fallback = MessageBoxService::NoButton;
};
State &state()
{
    static State s;
    return s;
}

} // namespace

bool MessageBoxService::interactive()
{
    return !state().testMode && qGuiApp && QGuiApplication::platformName() != QLatin1String("offscreen");
}

MessageBoxService::Button MessageBoxService::show(QWidget *parent, const QString &text, const QString &title, Icon icon,
                                                  Buttons buttons, Button defaultButton)
{
    Shown rec{text, title, icon, buttons, defaultButton, NoButton};
    if (!state().answers.isEmpty()) {
        rec.answer = state().answers.dequeue();
    } else if (interactive()) {
        QMessageBox box(icon, title, text, buttons, parent);
        // The program speaks German whatever translations the machine has installed.
        for (const auto &[b, label] : {std::pair{QMessageBox::Yes, "&Ja"}, std::pair{QMessageBox::No, "&Nein"},
                                       std::pair{QMessageBox::Ok, "OK"}, std::pair{QMessageBox::Cancel, "Abbrechen"}})
            if (QAbstractButton *btn = box.button(b))
                btn->setText(QString::fromUtf8(label));
        if (defaultButton != NoButton)
            box.setDefaultButton(defaultButton);
        rec.answer = static_cast<Button>(box.exec());
    } else if (state().fallback != NoButton && buttons.testFlag(state().fallback)) {
        rec.answer = state().fallback;
    } else {
        rec.answer = defaultButton != NoButton ? defaultButton : Ok;
    }
    state().shown.append(rec);
    return rec.answer;
}

void MessageBoxService::setTestMode(bool on)
{
    state().testMode = on;
    state().answers.clear();
    state().shown.clear();
    state().fallback = NoButton;
}

bool MessageBoxService::testMode() { return state().testMode; }

void MessageBoxService::setNextAnswer(Button answer) { state().answers.enqueue(answer); }

void MessageBoxService::setAnswerWhenNoneQueued(Button answer) { state().fallback = answer; }

int MessageBoxService::pendingAnswers() { return int(state().answers.size()); }

const QList<MessageBoxService::Shown> &MessageBoxService::shown() { return state().shown; }

MessageBoxService::Shown MessageBoxService::last()
{
    return state().shown.isEmpty() ? Shown{} : state().shown.constLast();
}

void MessageBoxService::clearShown() { state().shown.clear(); }
