// ctlBrowser: the result grid control (table view, waiting for the first rows, count and sort on the server).
#pragma once

#include "db/DbSettings.h"
#include "db/QueryStream.h"
#include "grid/BrowserRecordset.h"

#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BrowserModel;
class QEventLoop;
class QLabel;
class QPushButton;

// The grid's table view: Ctrl+C copies the selected cells, tab-separated, one line per row.
class BrowserView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    QString selectedText() const;
    void copySelection() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The suite's result grid. The window sets BrowserFlags, MitarbeiterId, ModulId, LayoutKey and
// Sql and calls LoadData, which runs the statement and shows its first rows; further rows are
// read as the user scrolls. Column widths and order are kept per layout key and employee (see
// BrowserLayoutStore).
//
// What the grid says about itself:
// - a caption above the table names what it shows (set by the window); a caption marked stale
//   says that the rows no longer match the window's fields;
// - the line below the table counts the rows. The total is counted on the server beside the
//   stream (SELECT COUNT(*) over the statement, on a connection of its own, started once the
//   first rows are shown) and shown when it is known;
// - while the first rows have not come, the line and the pointer say so, and Escape or the
//   button "Anhalten" stops the statement (on the server where the driver allows it). The
//   window stays responsive meanwhile, but takes no other input until the rows are there or
//   the statement is stopped.
//
// A click on a header sorts the whole result on the server: the statement runs again ordered by
// that column (SqlRewrite::orderedByColumn). The statements the grid derives (count and sort)
// are handed to the statement logger before they run, so that the protocol holds them.
class ctlBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstBatchSize = 200;
    // The line and the pointer report a wait only after this long (no flicker for fast ones).
    static constexpr int WaitNoticeMs = 300;
    // How often the server is asked whether the awaited statement waits for a lock.
    static constexpr int LockCheckMs = 1000;
    // The line under the table while it does.
    static constexpr const char *LockWaitText =
        "Die Daten sind von einem anderen Programm gesperrt; es wird gewartet …";

    explicit ctlBrowser(QWidget *parent = nullptr);
    ~ctlBrowser() override;

    // Kept for the suite's conventions; 32 marks a preview of rows that a changeover would
    // touch. The grid itself only stores it.
    qint32 BrowserFlags() const { return m_browserFlags; }
    void setBrowserFlags(qint32 flags) { m_browserFlags = flags; }
    // The employee whose column layouts are used.
    qint32 MitarbeiterId() const { return m_mitarbeiterId; }
    void setMitarbeiterId(qint32 id) { m_mitarbeiterId = id; }
    qint32 ModulId() const { return m_modulId; }
    void setModulId(qint32 id) { m_modulId = id; }
    QString LayoutKey() const { return m_layoutKey; }
    void setLayoutKey(const QString &key) { m_layoutKey = key; }
    QString Sql() const { return m_sql; }
    void setSql(const QString &sql) { m_sql = sql; }

    // Runs Sql and shows the first rows. Raises VbError with the database's number and text
    // when the statement cannot be run; the grid is then empty. Stopped by the user, it returns
    // with the grid empty and wasStopped() true.
    void LoadData();
    // Empties the grid until the next LoadData.
    void ClearData();
    // The rows seen from the current row; null while the grid holds no result.
    const BrowserRecordset *CurrentRecord() const;

    // What the grid shows, above the table; ClearData removes it.
    void setCaption(const QString &text);
    QString caption() const { return m_captionText; }
    // Marks the rows as no longer matching the window's fields, with the reason (empty: fresh).
    void setStale(const QString &reason);
    bool isStale() const { return !m_staleReason.isEmpty(); }
    QString captionText() const;

    // Stops the statement whose first rows are awaited (as Escape and "Anhalten" do).
    void stopLoading();
    bool isLoading() const { return m_waiting; }
    // True while the awaited statement waits for rows another program holds locked.
    bool isWaitingForLock() const { return m_lockWait; }
    bool wasStopped() const { return m_stopped; }

    // Called with a purpose ("Zeilenzahl", "Sortierung") and the T-SQL text before the grid
    // runs a statement of its own; answering false keeps it from running.
    using StatementLogger = std::function<bool(const QString &purpose, const QString &sql)>;
    void setStatementLogger(StatementLogger logger) { m_logger = std::move(logger); }
    // Sorts the whole result on the server by this column, as a click on its header does.
    void sortOnServer(int column, Qt::SortOrder order);

    // For tests: the database to read from instead of the current suite home's.
    void setDbSettings(std::optional<DbSettings> settings);

    BrowserModel *model() const { return m_model; }
    BrowserView *view() const { return m_view; }
    QString statusText() const;
    // True while the count of the current result is being taken.
    bool isCounting() const { return m_counting; }

Q_SIGNALS:
    // A row was double-clicked; the argument is the grid itself.
    void DblClick(QObject *source);
    // The first rows of a statement are there, or it failed or was stopped (LoadData and sorting).
    void loadingFinished();
    // The awaited statement began (true) or ceased (false) to wait for locked rows.
    void lockWaitChanged(bool waiting);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Outcome { Waiting, Done, Failed, Stopped };
    Outcome runFirstBatch(const QString &sql, QueryStream::FirstBatch &batch, ErrorRecord &error);
    void startCount();
    // Asks the model for the rows down to the last one the view shows.
    void readVisibleRows();
    void freshStream(std::unique_ptr<QueryStream> &stream);
    void updateStatus();
    void updateCaption();
    void restoreLayout();
    void saveLayout();

    BrowserModel *m_model = nullptr;
    BrowserView *m_view = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_stop = nullptr;
    std::unique_ptr<QueryStream> m_stream;
    std::unique_ptr<QueryStream> m_counter;
    std::optional<DbSettings> m_settings;
    BrowserRecordset m_record;
    StatementLogger m_logger;
    qint32 m_browserFlags = 0;
    qint32 m_mitarbeiterId = 0;
    qint32 m_modulId = 0;
    QString m_layoutKey;
    QString m_sql;
    QString m_loadedSql;
    QString m_loadedLayoutKey;
    qint32 m_loadedMitarbeiterId = 0;
    QString m_captionText;
    QString m_staleReason;
    QString m_countProblem;
    QString m_sortProblem;
    quint64 m_countGeneration = 0;
    bool m_counting = false;
    bool m_restoring = false;
    bool m_waiting = false;
    bool m_lockWait = false;
    QEventLoop *m_waitLoop = nullptr;
    bool m_stopRequested = false;
    bool m_stopped = false;
};
