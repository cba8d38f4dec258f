#pragma once

#include "db/DbSettings.h"
#include "widgets/BrowserRecordset.h"

#include <QTableView>
#include <QWidget>
#include <memory>
#include <optional>

class BrowserModel;
class QLabel;
class QueryStream;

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
// BrowserLayoutStore). The line below the table counts the rows and says when there are more.
class ctlBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstBatchSize = 200;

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
    // when the statement cannot be run; the grid is then empty.
    void LoadData();
    // Empties the grid until the next LoadData.
    void ClearData();
    // The rows seen from the current row; null while the grid holds no result.
    const BrowserRecordset *CurrentRecord() const;

    // For tests: the database to read from instead of the current suite home's.
    void setDbSettings(std::optional<DbSettings> settings);

    BrowserModel *model() const { return m_model; }
    BrowserView *view() const { return m_view; }
    QString statusText() const;

Q_SIGNALS:
    // A row was double-clicked; the argument is the grid itself.
    void DblClick(QObject *source);

private:
    void updateStatus();
    void restoreLayout();
    void saveLayout();

    BrowserModel *m_model = nullptr;
    BrowserView *m_view = nullptr;
    QLabel *m_status = nullptr;
    std::unique_ptr<QueryStream> m_stream;
    std::optional<DbSettings> m_settings;
    BrowserRecordset m_record;
    qint32 m_browserFlags = 0;
    qint32 m_mitarbeiterId = 0;
    qint32 m_modulId = 0;
    QString m_layoutKey;
    QString m_sql;
    QString m_loadedLayoutKey;
    qint32 m_loadedMitarbeiterId = 0;
    bool m_restoring = false;
};
