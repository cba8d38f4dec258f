#pragma once

#include "suite/SelectionSource.h"

#include <QDialog>

class QLineEdit;
class QTableView;
class QStandardItemModel;
class QSortFilterProxyModel;
class QLabel;

// The searchable list behind a selection field's lookup button. The search text filters the
// loaded entries in memory (number, short name and details, regardless of case); it never
// reaches the database.
class SelectionLookupDialog : public QDialog {
    Q_OBJECT
public:
    SelectionLookupDialog(QWidget *parent, const QString &title, const QStringList &detailHeaders,
                          const QList<SelectionEntry> &entries, bool multiSelect, const QList<qint32> &preselectedIds);

    // The chosen entries in list order (the order the user sees).
    QList<SelectionEntry> chosenEntries() const;
    void setSearchText(const QString &text);
    // Selects the visible rows whose number is listed; for tests and for the preselection.
    void selectNumbers(const QList<qint32> &numbers);
    int visibleCount() const;

    QLineEdit *searchEdit() const { return m_search; }
    QTableView *list() const { return m_view; }

private:
    void updateCount();

    QList<SelectionEntry> m_entries;
    QLineEdit *m_search = nullptr;
    QTableView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QLabel *m_count = nullptr;
};
