#include "widgets/MessageBoxService.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QQueue>
#include <QSpacerItem>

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

std::unique_ptr<QMessageBox> MessageBoxService::makeBox(QWidget *parent, const QString &text, const QString &title,
                                                        Icon icon, Buttons buttons, Button defaultButton)
{
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
    // The program speaks German whatever translations the machine has installed.
    for (const auto &[b, label] : {std::pair{QMessageBox::Yes, "&Ja"}, std::pair{QMessageBox::No, "&Nein"},
                                   std::pair{QMessageBox::Ok, "OK"}, std::pair{QMessageBox::Cancel, "Abbrechen"},
                                   std::pair{Details, "&Einzelheiten …"}})
        if (QAbstractButton *btn = box->button(b))
            btn->setText(QString::fromUtf8(label));
    // The style's help icon would say something else than "Einzelheiten".
    if (QAbstractButton *details = box->button(Details))
        details->setIcon(QIcon());
    if (defaultButton != NoButton)
        box->setDefaultButton(defaultButton);
    // QMessageBox fixes its size from its layout: a strut across the layout's last row keeps it
    // as wide as its title needs.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(titleBarWidth(title, box->font()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

int MessageBoxService::titleBarWidth(const QString &title, const QFont &font)
{
    // Title bars use a bolder, often larger font than the window; the window manager's icon and
    // its three buttons take about a line height each.
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics fm(bold);
    return qRound(fm.horizontalAdvance(title) * 1.25) + 5 * fm.height();
}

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
        const std::unique_ptr<QMessageBox> box = makeBox(parent, text, title, icon, buttons, defaultButton);
        rec.answer = static_cast<Button>(box->exec());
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
