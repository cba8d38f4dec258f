#pragma once

#include "suite/SelectionSource.h"
#include "widgets/SelectionLookupDialog.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The suite's selection field: caption, number entry, the chosen entry's name and a lookup
// button that opens a searchable list. Offices when flags has bit 8, clients otherwise; with
// multiselect several entries can be chosen in the list. Typing a number and leaving the
// field (or pressing Enter) chooses that entry; an unknown number chooses nothing and says so,
// and the entry counts as unresolved (hasUnresolvedEntry) until it is corrected or cleared.
// Enter in the number entry takes the entry and goes no further (it never reaches the window's
// default button); F4 and Alt+Down open the list.
//
// "Leeren" (the small button beside the name, or Entf in an empty or wholly selected number
// entry) clears the choice and raises Validate as leaving the field does, so that the window's
// leave logic runs at once; the focus stays in the field.
//
// Validate is raised when the focus has moved from the field to another control of the
// window; a handler that sets cancel puts the focus back. Changed is raised whenever the
// choice changes.
class SelectionField : public QWidget {
    Q_OBJECT
public:
    explicit SelectionField(QWidget *parent = nullptr);
    ~SelectionField() override;

    // Design settings (widths in twips).
    void setFlags(qint32 flags);
    qint32 flags() const { return m_flags; }
    void setCaption(const QString &caption);
    QString caption() const;
    void setRequired(bool required);
    bool required() const { return m_required; }
    void setMultiSelect(bool multi) { m_multiSelect = multi; }
    bool multiSelect() const { return m_multiSelect; }
    void setWidthInput(qint32 twips);
    qint32 widthInput() const { return m_widthInput; }
    void setWidthLabel(qint32 twips);
    qint32 widthLabel() const { return m_widthLabel; }

    // The choice. SelectedId holds the id (0 when nothing is chosen), SelectedNr the number and
    // SelectedName the short name of the chosen entry (of the first one of a multiple choice).
    // SelectedIds is an empty list unless several entries were chosen in the list; then it
    // holds their ids in list order. It is the same list at every read until the choice changes.
    QVariant SelectedId() const;
    QVariant SelectedNr() const;
    QVariant SelectedName() const;
    QVariantList SelectedIds() const;
    // Every chosen entry (number and name), in the order chosen.
    const QList<SelectionEntry> &chosenEntries() const { return m_chosen; }

    // Chooses the entry with this number as typing it would; false when there is none.
    bool selectNr(qint32 nr);
    // True while the number entry holds text that names no entry (an unknown or invalid number,
    // or a list that could not be read): the choice is then empty although the user typed
    // something. Text typed but not yet taken is taken first (commitTypedNumber).
    bool hasUnresolvedEntry();
    // The text of the unresolved entry and why it names nothing ("unbekannte Nummer" …).
    QString unresolvedText() const { return m_unresolved; }
    QString unresolvedReason() const { return m_unresolvedReason; }
    // Client lists: only the clients whose responsible office is this one (0: all offices).
    // The choice itself is kept; typed numbers are still looked up among all clients.
    void setOfficeFilter(qint32 officeId) { m_officeFilter = officeId; }
    qint32 officeFilter() const { return m_officeFilter; }
    // Chooses the given entries as the lookup list would.
    void selectEntries(const QList<SelectionEntry> &entries);
    void clearSelection();

    // Where the entries come from (the suite database unless a test says otherwise).
    void setSource(std::shared_ptr<ISelectionSource> source);
    // Forgets the loaded list so that the next use reads it again.
    void reloadList() { m_entries.reset(); }

    QLineEdit *numberEdit() const { return m_number; }
    QLineEdit *nameEdit() const { return m_name; }
    QPushButton *lookupButton() const { return m_button; }
    QToolButton *clearButton() const { return m_clear; }
    QLabel *captionLabel() const { return m_label; }
    SelectionLookupDialog *lookupDialog() const { return m_dialog; }

public Q_SLOTS:
    // Opens the lookup list (window-modal, returns at once).
    void openLookup();
    // Takes what is typed in the number entry.
    void commitTypedNumber();
    // "Leeren": clears the choice (and an entry that names nothing), then raises Validate.
    void clearAndValidate();

Q_SIGNALS:
    void Validate(bool &cancel);
    void Changed();
    // An entry began or ceased to name nothing (unresolvedText).
    void unresolvedChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QList<SelectionEntry> *entries(QString *error);
    void setChoice(QList<SelectionEntry> chosen);
    void showChoice();
    void showProblem(const QString &text, const QString &toolTip);
    void showUnresolved(const QString &typed, const QString &text, const QString &toolTip);
    void onFocusChanged(QWidget *old, QWidget *now);
    bool inside(const QWidget *w) const;
    void arrange();

    QLabel *m_label = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_button = nullptr;
    QToolButton *m_clear = nullptr;
    QPointer<SelectionLookupDialog> m_dialog;
    std::shared_ptr<ISelectionSource> m_source;
    std::optional<QList<SelectionEntry>> m_entries;
    QList<SelectionEntry> m_chosen;
    QVariantList m_selectedIds;
    QString m_unresolved;
    QString m_unresolvedReason;
    qint32 m_officeFilter = 0;
    qint32 m_flags = 0;
    qint32 m_widthInput = 1000;
    qint32 m_widthLabel = 1400;
    bool m_required = false;
    bool m_multiSelect = false;
    bool m_validating = false;
};
