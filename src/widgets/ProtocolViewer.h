#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// The protocol viewer: the entries of a protocol as a table (Zeit, Art, Prozedur, Meldung),
// problems (kind 2) on a red background, a filter by kind, a text search over procedure and
// message, and Ctrl+C to copy the selected rows as tab-separated text. A plain top-level
// window, never modal; it deletes itself when closed, also by Escape.
//
// Runs: every start of the program (and every run the suite protocols on its own) writes its
// own protocol file; the viewer lists the files of the same program in the protocol directory,
// newest first, and opens at the current run, scrolled to its latest entries. "Alle Läufe"
// shows the entries of every file, with a column that names the run.
//
// What is shown can be exported as CSV (ProtocolExport::csv), printed through Qt's print
// dialog or saved as PDF.
class ProtocolViewer : public QWidget {
    Q_OBJECT
public:
    enum Column { ColTime, ColKind, ColProcedure, ColMessage, ColRun, ColumnCount };

    explicit ProtocolViewer(const QString &filePath, QWidget *parent = nullptr);

    // What ShowProtocol of the protocol object does: opens the viewer of the file, or takes the
    // one opened last when it shows the same file, reads the file anew and brings it to the front.
    static ProtocolViewer *showFile(const QString &filePath, const QString &application, const QString &caption);
    // The viewer that showFile opened last (null when none or closed); for tests.
    static ProtocolViewer *lastOpened();

    const QString &filePath() const { return m_filePath; }
    void setApplication(const QString &application);

    // Reads the chosen run (or all runs) again and goes to the latest entries.
    void reload();
    // 0 shows every kind.
    void setKindFilter(qint32 kind);
    void setSearchText(const QString &text);
    // The protocol files of the runs, newest first (the current one among them).
    QStringList runFiles() const;
    // Shows one program start's file, or every one for an empty path.
    void setRun(const QString &filePath);
    // Shows only the entries of the run with this number in the run journal (a changeover, its
    // repetition, completion or undo), 0 every entry.
    void setChangeover(qint32 runId);
    QString shownRun() const;
    // The rows as shown (after run, filter and search).
    QSortFilterProxyModel *shownRows() const { return m_proxy; }
    QTableView *table() const { return m_table; }
    // The shown rows as text, cells in the columns shown.
    QStringList shownHeader() const;
    QList<QStringList> shownTexts() const;
    // Copies the selected rows (all shown rows when none is selected) to the clipboard, cells
    // separated by TAB and rows by LF, the texts as they are (a statement keeps its line
    // breaks, ready to paste), and answers the text.
    QString copySelection();
    // The shown rows into a file; false with a German text when it cannot be written.
    bool exportCsv(const QString &path, QString *error);
    bool exportPdf(const QString &path, QString *error);
    // Where "Drucken …" prints into a file: a full path in the folder saved to last, else the
    // protocol's folder.
    QString printFileName() const;
    // Asks for a file and exports (the buttons); a failure is told in a message box.
    void exportCsvAsked();
    void exportPdfAsked();
    // Qt's print dialog, then the printer.
    void printAsked();
    // What "Als PDF speichern …" and "Drucken …" print: the shown entries as an HTML table whose
    // header row is repeated on every page.
    QString documentHtml() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    static QString runLabel(const QString &filePath);
    static QString changeoverLabel(qint32 runId, const QString &marker, const QString &time);
    void fillRuns();
    void fillChangeovers();
    void updateStatus();

    QString m_filePath;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QTableView *m_table = nullptr;
    QComboBox *m_run = nullptr;
    QComboBox *m_changeover = nullptr;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_status = nullptr;
};
