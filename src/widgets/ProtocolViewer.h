#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// The protocol viewer: the entries of one protocol file as a table (Zeit, Art, Prozedur,
// Meldung), problems (kind 2) on a red background, a filter by kind, a text search over
// procedure and message, and Ctrl+C to copy the selected rows as tab-separated text. A plain
// top-level window, never modal; it deletes itself when closed.
class ProtocolViewer : public QWidget {
    Q_OBJECT
public:
    enum Column { ColTime, ColKind, ColProcedure, ColMessage, ColumnCount };

    explicit ProtocolViewer(const QString &filePath, QWidget *parent = nullptr);

    // What ShowProtocol of the protocol object does: opens the viewer of the file, or takes the
    // one opened last when it shows the same file, reads the file anew and brings it to the front.
    static ProtocolViewer *showFile(const QString &filePath, const QString &application, const QString &caption);
    // The viewer that showFile opened last (null when none or closed); for tests.
    static ProtocolViewer *lastOpened();

    const QString &filePath() const { return m_filePath; }
    void setApplication(const QString &application);

    // Reads the file again.
    void reload();
    // 0 shows every kind.
    void setKindFilter(qint32 kind);
    void setSearchText(const QString &text);
    // The rows as shown (after filter and search).
    QSortFilterProxyModel *shownRows() const { return m_proxy; }
    QTableView *table() const { return m_table; }
    // Copies the selected rows (all shown rows when none is selected) to the clipboard, cells
    // separated by TAB and rows by LF, the texts as they are (a statement keeps its line
    // breaks, ready to paste), and answers the text.
    QString copySelection();

private:
    QString m_filePath;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QTableView *m_table = nullptr;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_status = nullptr;
};
