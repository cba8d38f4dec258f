#pragma once

#include "suite/SelectionSource.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTableView;
class QStandardItemModel;
class QSortFilterProxyModel;
class QLabel;

// The searchable list behind a selection field's lookup button. The search text filters the
// loaded entries in memory (number, short name and details); it never reaches the database. A
// search ignores case and takes umlauts and ß as their spellings ("weiss" finds "Weiß",
// "mueller" finds "Müller", and the other way round).
//
// The choice is kept apart from what the search shows: entries chosen and then hidden by a
// search stay chosen. Enter takes the one entry a search leaves, or else the current row (with
// several entries: adds it to those chosen), and closes the list.
//
// A client list can show the clients of one office only (officeFilter, the source office);
// the box "Mandanten aller Kanzleien zeigen" shows all.
class SelectionLookupDialog : public QDialog {
    Q_OBJECT
public:
    SelectionLookupDialog(QWidget *parent, const QString &title, const QStringList &detailHeaders,
                          const QList<SelectionEntry> &entries, bool multiSelect, const QList<qint32> &preselectedIds,
                          qint32 officeFilter = 0);

    // The chosen entries in list order (the order the user sees, hidden ones included).
    QList<SelectionEntry> chosenEntries() const;
    void setSearchText(const QString &text);
    // Selects the visible rows whose number is listed, in place of the visible ones chosen so
    // far (hidden choices stay); for tests and for the preselection.
    void selectNumbers(const QList<qint32> &numbers);
    int visibleCount() const;
    // Shows the clients of every office (true) or of the office filter only.
    void setAllOffices(bool all);

    QLineEdit *searchEdit() const { return m_search; }
    QTableView *list() const { return m_view; }
    QCheckBox *allOfficesBox() const { return m_allOffices; }

    // Case-insensitive text with umlauts and ß spelled out and other accents dropped, as the
    // search compares it.
    static QString searchForm(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateCount();
    void showChoice();
    void applyFilter();
    void takeFromView();
    void takeAndAccept();
    int entryIndex(int proxyRow) const;

    QList<SelectionEntry> m_entries;
    QList<bool> m_chosen; // by entry index
    bool m_multiSelect = false;
    bool m_showingChoice = false;
    QLineEdit *m_search = nullptr;
    QTableView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QLabel *m_count = nullptr;
    QCheckBox *m_allOffices = nullptr;
};
