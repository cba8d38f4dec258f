/*
 * Keeps a choice of entries in step with a number entry, a name display and a lookup list. Typed
 * text goes through commitTypedNumber() and selectNr(), picks from the list through openLookup()
 * and selectEntries(); both ways end in setChoice(), which redraws the field with showChoice().
 * The entries are read from the source on first use and kept until something resets them. Leaving
 * the field is recognised from the application's focus changes, and m_validating keeps one
 * Validate from starting another.
 */
#include "widgets/SelectionField.h"

#include "errors/VbError.h"
#include "widgets/SelectionLookupDialog.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace {
// Property of the number entry with the text the field itself put there last. commitTypedNumber()
// compares against it to tell typing from display.
const char *const ShownTextProperty = "vkShownText";
}

SelectionField::SelectionField(QWidget *parent) : QWidget(parent), m_source(std::make_shared<DbSelectionSource>())
{
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("caption"));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("number"));
    // Nine digits at most, so the largest number that can be typed, 999999999, still fits a
    // qint32.
    m_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), m_number));
    m_label->setBuddy(m_number);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setReadOnly(true);
    m_name->setFocusPolicy(Qt::NoFocus);
    m_button = new QPushButton(QStringLiteral("…"), this);
    m_button->setObjectName(QStringLiteral("lookup"));
    m_button->setToolTip(QStringLiteral("Auswahlliste öffnen"));
    m_button->setAutoDefault(true); // Enter on the focused button opens the list
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setAccessibleName(QStringLiteral("Leeren"));
    m_clear->setToolTip(QStringLiteral("Leeren: die Auswahl aufheben (Entf)"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setAutoRaise(true);
    setFocusProxy(m_number);
    // Enter, Entf, F4 and Alt+Down in the number entry (eventFilter).
    m_number->installEventFilter(this);

    connect(m_button, &QPushButton::clicked, this, &SelectionField::openLookup);
    connect(m_clear, &QToolButton::clicked, this, &SelectionField::clearAndValidate);
    // The signal covers the whole application, so the slot hears focus moves between foreign
    // widgets too and has to sort them out itself.
    connect(qApp, &QApplication::focusChanged, this, &SelectionField::onFocusChanged);
    showChoice();
}

// The child widgets are deleted only in the base destructor, when this class's members are already
// gone. A focus change raised then must not reach onFocusChanged() any more.
SelectionField::~SelectionField() { disconnect(qApp, &QApplication::focusChanged, this, nullptr); }

void SelectionField::setFlags(qint32 flags)
{
    // The flags decide which list is loaded, so entries read under other flags must not be used
    // again. The choice itself stays.
    if (flags != m_flags)
        m_entries.reset();
    m_flags = flags;
}

void SelectionField::setCaption(const QString &caption) { m_label->setText(caption); }

QString SelectionField::caption() const { return m_label->text(); }

void SelectionField::setRequired(bool required)
{
    m_required = required;
    showChoice();
}

void SelectionField::setWidthInput(qint32 twips)
{
    m_widthInput = twips;
    arrange();
}

void SelectionField::setWidthLabel(qint32 twips)
{
    m_widthLabel = twips;
    arrange();
}

void SelectionField::setSource(std::shared_ptr<ISelectionSource> source)
{
    m_source = std::move(source);
    m_entries.reset();
}

QVariant SelectionField::SelectedId() const
{
    return QVariant::fromValue<qint32>(m_chosen.isEmpty() ? 0 : m_chosen.first().id);
}

QVariant SelectionField::SelectedNr() const
{
    // Nothing chosen gives an empty string here, not 0 as SelectedId() does; callers have to
    // expect both types.
    return m_chosen.isEmpty() ? QVariant(QString()) : QVariant::fromValue<qint32>(m_chosen.first().nr);
}

QVariant SelectionField::SelectedName() const { return m_chosen.isEmpty() ? QString() : m_chosen.first().name; }

QVariantList SelectionField::SelectedIds() const { return m_selectedIds; }

// Answers a pointer into m_entries, valid only until the list is reset. Null means that loading
// failed; nothing is kept then, so the next call tries again.
const QList<SelectionEntry> *SelectionField::entries(QString *error)
{
    if (!m_entries) {
        try {
            m_entries = m_source->load(m_flags);
        } catch (const VbError &e) {
            if (error)
                *error = e.description();
            return nullptr;
        }
    }
    return &*m_entries;
}

void SelectionField::setChoice(QList<SelectionEntry> chosen)
{
    // The ids are compared in order: going from 3, 5 to 5, 3 counts as a change. With equal ids
    // the field is still redrawn, which removes an unresolved text, but Changed is not raised.
    QList<qint32> before, after;
    for (const SelectionEntry &e : m_chosen)
        before.append(e.id);
    for (const SelectionEntry &e : chosen)
        after.append(e.id);
    m_chosen = std::move(chosen);
    // Only a choice of several entries in the list counts as a multiple choice.
    m_selectedIds.clear();
    if (m_chosen.size() > 1)
        for (qint32 id : after)
            m_selectedIds.append(id);
    showChoice();
    if (before != after)
        Q_EMIT Changed();
}

void SelectionField::selectEntries(const QList<SelectionEntry> &entries)
{
    QList<SelectionEntry> chosen = entries;
    // Without multiple choice only the first entry given is kept.
    if (!m_multiSelect && chosen.size() > 1)
        chosen.resize(1);
    setChoice(chosen);
}

void SelectionField::clearSelection() { setChoice({}); }

void SelectionField::clearAndValidate()
{
    setChoice({});
    m_number->setFocus(Qt::OtherFocusReason);
    // When called from within a Validate handler, the choice is cleared but no second Validate is
    // raised.
    if (m_validating)
        return;
    // As leaving the field: the window's leave logic sees the empty choice at once.
    m_validating = true;
    bool cancel = false;
    // The handler's answer is not used: the focus has already been put into the number entry,
    // where a cancel would send it.
    Q_EMIT Validate(cancel);
    m_validating = false;
}

bool SelectionField::selectNr(qint32 nr)
{
    QString error;
    const QList<SelectionEntry> *list = entries(&error);
    if (!list) {
        // The order matters: setChoice() redraws the field and so empties the number entry and the
        // unresolved state; showUnresolved() then puts the typed text back. Handlers of Changed
        // therefore run before the new unresolved text is set, and unresolvedChanged follows.
        setChoice({});
        showUnresolved(QString::number(nr), QStringLiteral("Liste nicht lesbar"), error);
        return false;
    }
    for (const SelectionEntry &e : *list) {
        // The first entry with the number wins. The loop ends right after setChoice(), so it never
        // goes on over a list that a handler of Changed has reset.
        if (e.nr == nr) {
            setChoice({e});
            return true;
        }
    }
    setChoice({});
    showUnresolved(QString::number(nr), QStringLiteral("unbekannte Nummer"),
                   QStringLiteral("Die Nummer %1 gibt es nicht.").arg(nr));
    return false;
}

bool SelectionField::hasUnresolvedEntry()
{
    // Not a mere query: taking the typed text can change the choice and raise signals.
    commitTypedNumber();
    return !m_unresolved.isEmpty();
}

void SelectionField::commitTypedNumber()
{
    const QString text = m_number->text().trimmed();
    // With several entries chosen the shown text is empty, so an untouched entry keeps them
    // instead of counting as cleared. An unknown number already reported is not looked up again
    // until it is edited.
    if (text == m_number->property(ShownTextProperty).toString())
        return; // nothing typed since the choice was shown
    if (text.isEmpty()) {
        setChoice({});
        return;
    }
    bool ok = false;
    const qint32 nr = text.toInt(&ok);
    if (!ok) {
        setChoice({});
        showUnresolved(text, QStringLiteral("ungültige Nummer"), QStringLiteral("Bitte nur Ziffern eingeben."));
        return;
    }
    // Typing 007 over a shown 7 gets here, finds the same entry and only rewrites the text as 7,
    // without Changed.
    selectNr(nr);
}

void SelectionField::showChoice()
{
    const bool wasUnresolved = !m_unresolved.isEmpty();
    m_unresolved.clear();
    m_unresolvedReason.clear();
    // Raised after the state is emptied, so handlers read no unresolved text, but before the entry
    // and the name are redrawn.
    if (wasUnresolved)
        Q_EMIT unresolvedChanged();
    QString number, name;
    if (m_chosen.size() == 1) {
        number = QString::number(m_chosen.first().nr);
        name = m_chosen.first().name;
    } else if (m_chosen.size() > 1) {
        QStringList names;
        for (const SelectionEntry &e : m_chosen)
            names.append(QStringLiteral("%1 %2").arg(e.nr).arg(e.name));
        name = QStringLiteral("%1 Einträge: %2").arg(m_chosen.size()).arg(names.join(QStringLiteral(", ")));
    }
    m_number->setText(number);
    // Must be set together with the text, or the field's own display would count as typed.
    m_number->setProperty(ShownTextProperty, number);
    m_name->setText(name);
    m_name->setToolTip(m_chosen.size() > 1 ? name : QString());
    // A name longer than the field shows its beginning.
    m_name->setCursorPosition(0);
    // Takes back the red that showProblem() may have left.
    QPalette p = m_name->palette();
    p.setColor(QPalette::Text, palette().color(QPalette::Text));
    m_name->setPalette(p);
    QPalette np = m_number->palette();
    // A required field without a choice gets a light yellow background; otherwise the normal one
    // returns.
    np.setColor(QPalette::Base,
                m_required && m_chosen.isEmpty() ? QColor(255, 255, 225) : palette().color(QPalette::Base));
    m_number->setPalette(np);
    m_clear->setVisible(!m_chosen.isEmpty());
    arrange();
}

// The typed text stays in the entry (so that the user sees what was not found) and counts as
// unresolved until the entry is corrected or cleared.
void SelectionField::showUnresolved(const QString &typed, const QString &text, const QString &toolTip)
{
    m_number->setText(typed);
    // Marks the text as dealt with, so that leaving the field does not search for it again.
    m_number->setProperty(ShownTextProperty, typed);
    showProblem(text, toolTip);
    m_unresolved = typed;
    m_unresolvedReason = text;
    // Nothing is chosen here, yet there is a text to clear.
    m_clear->setVisible(true);
    Q_EMIT unresolvedChanged();
    arrange();
}

// Only changes the display. openLookup() uses it alone when the list cannot be read, so the choice
// stays and the entry does not become unresolved.
void SelectionField::showProblem(const QString &text, const QString &toolTip)
{
    m_name->setText(text);
    m_name->setToolTip(toolTip);
    QPalette p = m_name->palette();
    p.setColor(QPalette::Text, Qt::red);
    m_name->setPalette(p);
}

void SelectionField::openLookup()
{
    if (m_dialog)
        return;
    // Takes a number typed just before, so that the list opens with that entry preselected.
    commitTypedNumber();
    QString error;
    const QList<SelectionEntry> *list = nullptr;
    m_entries.reset(); // the list may have changed since it was last read
    list = entries(&error);
    if (!list) {
        showProblem(QStringLiteral("Liste nicht lesbar"), error);
        return;
    }
    QList<qint32> preselected;
    for (const SelectionEntry &e : m_chosen)
        preselected.append(e.id);
    const QString title = DbSelectionSource::listsOffices(m_flags) ? QStringLiteral("Kanzlei auswählen")
                          : m_multiSelect                          ? QStringLiteral("Mandanten auswählen")
                                                                   : QStringLiteral("Mandant auswählen");
    // A client list shows the source office's clients (all offices when none is chosen).
    const qint32 office = DbSelectionSource::listsOffices(m_flags) ? 0 : m_officeFilter;
    auto *dialog = new SelectionLookupDialog(this, title, m_source->detailHeaders(m_flags), *list, m_multiSelect,
                                             preselected, office);
    m_dialog = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Validate is not raised here; it waits until the focus leaves the field.
        selectEntries(dialog->chosenEntries());
        m_number->setFocus();
    });
    connect(dialog, &QDialog::rejected, this, [this] { m_number->setFocus(); });
    // Has to be set before show(); on a visible window it takes no effect.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

bool SelectionField::inside(const QWidget *w) const
{
    if (!w)
        return false;
    if (w == this || isAncestorOf(w))
        return true;
    // isAncestorOf() only looks within one window, so widgets of the lookup list need a test of
    // their own.
    return m_dialog && (w == m_dialog || m_dialog->isAncestorOf(w));
}

// The focus has moved from the field to another control: take the typed number, then let the
// window validate. A move to another window (now == nullptr) or into the lookup list is no
// leaving.
void SelectionField::onFocusChanged(QWidget *old, QWidget *now)
{
    // Going from the number entry to the lookup button stays inside and does nothing. m_validating
    // stops focus moves made by a Changed or Validate handler from starting a second round.
    if (m_validating || !now || !inside(old) || inside(now) || now->window() != window())
        return;
    m_validating = true;
    commitTypedNumber();
    bool cancel = false;
    Q_EMIT Validate(cancel);
    m_validating = false;
    if (cancel)
        m_number->setFocus(Qt::OtherFocusReason);
}

bool SelectionField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_number && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad carries the keypad modifier; without masking it the key would
        // not count as unmodified.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Enter takes the entry and nothing else: a QLineEdit passes it on, and the window
        // would take it for its default button "Ausführen".
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            commitTypedNumber();
            return true;
        }
        // Tab takes the typed number before the focus moves: the name (or what is wrong with the
        // number) stands in the field when the clerk looks at the next one.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            commitTypedNumber();
            // The key goes on, so the focus still moves. onFocusChanged() then finds nothing newly
            // typed and goes straight to Validate.
            return false;
        }
        // Entf where it would delete nothing else: the number entry is empty (several entries
        // are chosen) or wholly selected.
        if (key->key() == Qt::Key_Delete && mods == Qt::NoModifier && (!m_chosen.isEmpty() || !m_unresolved.isEmpty())
            && (m_number->text().isEmpty() || m_number->selectedText() == m_number->text())) {
            clearAndValidate();
            return true;
        }
        if ((key->key() == Qt::Key_F4 && mods == Qt::NoModifier)
            || (key->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
            openLookup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SelectionField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Shares out the width from both ends, the name taking the rest. With 300 x 24 pixels, label 90
// and input 60, both buttons are 24 wide at 252 and 276 and the name gets 102. At a width of 100
// the input shrinks to 10 and nothing is left for the others.
void SelectionField::arrange()
{
    const int h = height();
    const int w = width();
    const int labelW = qBound(0, Twips::toPixelsX(this, m_widthLabel), w);
    const int inputW = qBound(0, Twips::toPixelsX(this, m_widthInput), w - labelW);
    const int buttonW = qBound(0, h, w - labelW - inputW);
    // isVisibleTo() also answers before the window is shown, when isVisible() would still be false
    // and no room would be kept for the button.
    const int clearW = m_clear->isVisibleTo(this) ? qBound(0, h, w - labelW - inputW - buttonW) : 0;
    m_label->setGeometry(0, 0, labelW, h);
    m_number->setGeometry(labelW, 0, inputW, h);
    m_name->setGeometry(labelW + inputW, 0, qMax(0, w - labelW - inputW - buttonW - clearW), h);
    m_clear->setGeometry(w - buttonW - clearW, 0, clearW, h);
    m_button->setGeometry(w - buttonW, 0, buttonW, h);
}
