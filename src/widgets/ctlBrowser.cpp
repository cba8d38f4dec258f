// ctlBrowser: the result grid control (table view, waiting for the first rows, count and sort on the server).
#include "widgets/ctlBrowser.h"

#include "db/LockWaitProbe.h"
#include "db/QueryStream.h"
#include "db/SqlRewrite.h"
#include "errors/VbError.h"
#include "grid/BrowserHeaderNames.h"
#include "grid/BrowserLayoutStore.h"
#include "grid/BrowserModel.h"
#include "widgets/CursorService.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

namespace {

// While the grid waits for the first rows of a statement, its window takes no input but the
// grid's "Anhalten" button and Escape (which stops the statement); a request to close the
// window stops the statement and closes the window afterwards. Other windows stay usable.
class WaitInputFilter : public QObject {
public:
    WaitInputFilter(ctlBrowser *grid, QWidget *allowed) : m_grid(grid), m_window(grid->window()), m_allowed(allowed) {}
    bool closeRequested = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            if (watched != m_window)
                return false;
            closeRequested = true;
            m_grid->stopLoading();
            event->ignore();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: break;
        default: return false;
        }
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != m_window)
            return false;
        if (w == m_allowed || m_allowed->isAncestorOf(w))
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            m_grid->stopLoading();
        return true;
    }

private:
    ctlBrowser *m_grid;
    QWidget *m_window;
    QWidget *m_allowed;
};

QString rowsText(qint64 n)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    return n == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(de.toString(n));
}

} // namespace

// ---- BrowserView ---------------------------------------------------------------------------

QString BrowserView::selectedText() const
{
    const QModelIndexList cells = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (cells.isEmpty())
        return {};
    // Rows top to bottom, cells of a row in the order the user sees the columns.
    std::map<int, std::map<int, QString>> rows;
    for (const QModelIndex &idx : cells)
        rows[idx.row()][horizontalHeader()->visualIndex(idx.column())] = idx.data(Qt::DisplayRole).toString();
    QStringList lines;
    for (const auto &[row, cols] : rows) {
        QStringList values;
        for (const auto &[visual, text] : cols) {
            QString t = text;
            t.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            values.append(t.remove(QLatin1Char('\r')));
        }
        lines.append(values.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void BrowserView::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void BrowserView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- ctlBrowser ----------------------------------------------------------------------------

ctlBrowser::ctlBrowser(QWidget *parent)
    : QWidget(parent), m_model(new BrowserModel(this)), m_view(new BrowserView(this)),
      m_record(m_model, [this] { return m_view->currentIndex(); })
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setTextFormat(Qt::PlainText);
    {
        QFont f; // bold, and otherwise the grid's own font
        f.setBold(true);
        m_caption->setFont(f);
    }
    layout->addWidget(m_caption);
    m_view->setObjectName(QStringLiteral("table"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    m_view->setSortingEnabled(true);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setToolTip(QStringLiteral("Klick sortiert alle Zeilen (auf dem Server)."));
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setWordWrap(false);
    layout->addWidget(m_view, 1);
    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    statusRow->addWidget(m_status, 1);
    m_stop = new QPushButton(QStringLiteral("Anhalten"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setToolTip(QStringLiteral("Hält die laufende Abfrage an (Esc)."));
    m_stop->setCursor(Qt::ArrowCursor);
    m_stop->hide();
    statusRow->addWidget(m_stop);
    layout->addLayout(statusRow);
    setFocusProxy(m_view);

    connect(m_stop, &QPushButton::clicked, this, &ctlBrowser::stopLoading);
    connect(m_model, &BrowserModel::stateChanged, this, &ctlBrowser::updateStatus);
    // Queued: the header's click is finished before the statement runs again.
    connect(m_model, &BrowserModel::sortRequested, this, &ctlBrowser::sortOnServer, Qt::QueuedConnection);
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT DblClick(this);
    });
    // The rows the view shows are read, wherever it looks.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ctlBrowser::readVisibleRows);
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ctlBrowser::readVisibleRows);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { saveLayout(); });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { saveLayout(); });
    connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int logical) { m_view->horizontalHeader()->setSortIndicatorShown(logical >= 0); });
    updateStatus();
    updateCaption();
}

ctlBrowser::~ctlBrowser()
{
    // The model must stop listening before the streams and their threads go away; a stream
    // still at work is left to finish on its own.
    m_model->clear();
    for (std::unique_ptr<QueryStream> *s : {&m_stream, &m_counter})
        if (*s && (*s)->isBusy())
            QueryStream::retire(std::move(*s));
    m_stream.reset();
    m_counter.reset();
}

void ctlBrowser::setDbSettings(std::optional<DbSettings> settings)
{
    m_model->clear();
    for (std::unique_ptr<QueryStream> *s : {&m_stream, &m_counter}) {
        if (*s && (*s)->isBusy())
            QueryStream::retire(std::move(*s));
        s->reset();
    }
    m_settings = std::move(settings);
}

// A stream that is still at work (a statement running, a batch under way) would make the next
// statement wait for it: it is retired, and a fresh one takes its place.
void ctlBrowser::freshStream(std::unique_ptr<QueryStream> &stream)
{
    if (stream && stream->isBusy())
        QueryStream::retire(std::move(stream));
    if (!stream)
        stream = std::make_unique<QueryStream>(m_settings);
}

ctlBrowser::Outcome ctlBrowser::runFirstBatch(const QString &sql, QueryStream::FirstBatch &batch, ErrorRecord &error)
{
    freshStream(m_stream);
    QEventLoop loop;
    Outcome outcome = Outcome::Waiting;
    const quint64 gen = m_stream->startAsync(sql, FirstBatchSize);
    connect(m_stream.get(), &QueryStream::started, &loop, [&](quint64 g, const QueryStream::FirstBatch &b) {
        if (g != gen)
            return;
        batch = b;
        outcome = Outcome::Done;
        loop.quit();
    });
    connect(m_stream.get(), &QueryStream::startFailed, &loop, [&](quint64 g, const ErrorRecord &e) {
        if (g != gen)
            return;
        error = e;
        outcome = Outcome::Failed;
        loop.quit();
    });

    m_waiting = true;
    m_stopRequested = false;
    m_stopped = false;
    WaitInputFilter filter(this, m_stop);
    qApp->installEventFilter(&filter);
    bool noticed = false;
    QTimer notice;
    notice.setSingleShot(true);
    connect(&notice, &QTimer::timeout, this, [&] {
        noticed = true;
        m_status->setPalette(palette());
        m_status->setText(QStringLiteral("Die Abfrage läuft … Esc oder „Anhalten“ hält sie an."));
        m_stop->show();
        CursorService::setBusy();
    });
    notice.start(WaitNoticeMs);
    // A statement that waits for rows another program holds locked says so, instead of looking
    // like a slow one: the server is asked each second about the stream's session.
    std::unique_ptr<LockWaitProbe> probe;
    bool probeLogged = false;
    QTimer lockCheck;
    lockCheck.setInterval(LockCheckMs);
    connect(&lockCheck, &QTimer::timeout, this, [&] {
        const qint64 session = m_stream ? m_stream->sessionId() : 0;
        if (session <= 0)
            return;
        if (!probe)
            probe = std::make_unique<LockWaitProbe>(m_settings ? *m_settings : DbSettings::current());
        if (!probeLogged) {
            probeLogged = true;
            if (m_logger && !m_logger(QStringLiteral("Sperrprüfung"), probe->statementFor(session))) {
                lockCheck.stop();
                return;
            }
        }
        const bool locked = probe->isWaiting(session);
        if (locked == m_lockWait || !m_waiting)
            return;
        m_lockWait = locked;
        m_status->setText(locked ? QString::fromUtf8(LockWaitText)
                                 : QStringLiteral("Die Abfrage läuft … Esc oder „Anhalten“ hält sie an."));
        Q_EMIT lockWaitChanged(locked);
    });
    lockCheck.start();
    m_waitLoop = &loop; // stopLoading() ends it
    loop.exec();
    m_waitLoop = nullptr;
    notice.stop();
    lockCheck.stop();
    if (m_lockWait) {
        m_lockWait = false;
        Q_EMIT lockWaitChanged(false);
    }
    qApp->removeEventFilter(&filter);
    m_stop->hide();
    if (noticed)
        CursorService::restore();
    m_waiting = false;
    if (outcome == Outcome::Waiting) {
        // Stopped: the statement is cancelled on the server where the driver allows it, and its
        // stream finishes on its own; the next statement takes a fresh one.
        if (m_stream) {
            disconnect(m_stream.get(), nullptr, &loop, nullptr);
            QueryStream::retire(std::move(m_stream));
        }
        m_stopped = true;
        outcome = Outcome::Stopped;
    } else if (m_stream) {
        disconnect(m_stream.get(), nullptr, &loop, nullptr);
    }
    if (filter.closeRequested)
        QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
    Q_EMIT loadingFinished();
    return outcome;
}

void ctlBrowser::stopLoading()
{
    if (!m_waiting)
        return;
    m_stopRequested = true;
    if (m_waitLoop)
        m_waitLoop->quit();
}

void ctlBrowser::LoadData()
{
    if (m_waiting)
        throw VbError(ErrNo::Internal, QStringLiteral("Die Tabelle wartet noch auf die ersten Zeilen einer Abfrage."),
                      QStringLiteral("ctlBrowser"));
    m_model->clear();
    ++m_countGeneration; // a count still under way belongs to the old statement
    m_counting = false;
    m_countProblem.clear();
    m_sortProblem.clear();
    m_stopped = false;
    {
        const QSignalBlocker block(m_view->horizontalHeader());
        m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        m_view->horizontalHeader()->setSortIndicatorShown(false);
    }
    if (m_sql.trimmed().isEmpty())
        throw VbError(ErrNo::Database, QStringLiteral("Für die Tabelle ist keine SQL-Anweisung gesetzt."),
                      QStringLiteral("ctlBrowser"));
    QueryStream::FirstBatch first;
    ErrorRecord failure;
    const Outcome outcome = runFirstBatch(m_sql, first, failure);
    if (outcome == Outcome::Failed) {
        VbError e(failure);
        if (e.record().source.isEmpty())
            e.record().source = QStringLiteral("ctlBrowser");
        m_status->setText(e.number() == ErrNo::LockTimeout
                              ? QStringLiteral("Die Daten waren länger als die eingestellte Wartezeit gesperrt; die "
                                               "Abfrage wurde abgebrochen.")
                              : QStringLiteral("Die Abfrage ist fehlgeschlagen."));
        throw e;
    }
    if (outcome == Outcome::Stopped) {
        updateStatus();
        return;
    }
    m_loadedSql = m_sql;
    m_loadedLayoutKey = m_layoutKey;
    m_loadedMitarbeiterId = m_mitarbeiterId;
    m_restoring = true;
    m_model->setResult(m_stream.get(), BrowserHeaderNames::fromStatement(m_sql, first.columns), first);
    restoreLayout();
    m_restoring = false;
    m_view->scrollToTop();
    if (!first.finished)
        startCount();
}

// The number of rows, counted on the server on a connection of its own once the first rows are
// shown, so that it never delays them.
void ctlBrowser::startCount()
{
    const QString sql = SqlRewrite::counting(m_loadedSql);
    if (m_logger && !m_logger(QStringLiteral("Zeilenzahl"), sql)) {
        m_countProblem = QStringLiteral("nicht ermittelt");
        updateStatus();
        return;
    }
    if (!m_counter || m_counter->isBusy()) {
        freshStream(m_counter);
        connect(m_counter.get(), &QueryStream::started, this, [this](quint64 g, const QueryStream::FirstBatch &b) {
            if (g != m_countGeneration)
                return;
            m_counting = false;
            bool ok = false;
            const qint64 n = b.rows.value(0).value(0).toLongLong(&ok);
            if (ok)
                m_model->setTotalCount(n);
            else
                m_countProblem = QStringLiteral("unlesbare Antwort");
            updateStatus();
        });
        connect(m_counter.get(), &QueryStream::startFailed, this, [this](quint64 g, const ErrorRecord &e) {
            if (g != m_countGeneration)
                return;
            m_counting = false;
            m_countProblem = QStringLiteral("Fehler %1: %2").arg(e.number).arg(e.description);
            updateStatus();
        });
    }
    m_counting = true;
    m_countProblem.clear();
    // Two rows asked for, one comes: the read is complete and its transaction ends at once.
    m_countGeneration = m_counter->startAsync(sql, 2);
    updateStatus();
}

void ctlBrowser::sortOnServer(int column, Qt::SortOrder order)
{
    if (m_waiting || !m_model->isActive() || column < 0 || column >= m_model->columnCount())
        return;
    const QString sql =
        SqlRewrite::orderedByColumn(m_loadedSql, column, order == Qt::DescendingOrder, m_model->columnNames());
    const auto showOrder = [this](int c, Qt::SortOrder o) {
        const QSignalBlocker block(m_view->horizontalHeader());
        m_view->horizontalHeader()->setSortIndicator(c, o);
        m_view->horizontalHeader()->setSortIndicatorShown(c >= 0);
    };
    if (m_logger && !m_logger(QStringLiteral("Sortierung"), sql)) {
        showOrder(m_model->sortColumn(), m_model->sortOrder());
        return;
    }
    // The count stays what it was: the same rows in another order.
    const qint64 total = m_model->isFinished() ? m_model->loadedCount() : m_model->totalCount();
    const QStringList headers = m_model->headers();
    // The columns stay as the user had them (widths and order): the same columns in another
    // order of rows, and the next click on a header must hit the column it aims at.
    QHeaderView *header = m_view->horizontalHeader();
    QList<int> widths, columnOrder;
    for (int logical = 0; logical < header->count(); ++logical)
        widths.append(header->sectionSize(logical));
    for (int visual = 0; visual < header->count(); ++visual)
        columnOrder.append(header->logicalIndex(visual));
    m_sortProblem.clear();
    m_model->clear();
    QueryStream::FirstBatch first;
    ErrorRecord failure;
    const Outcome outcome = runFirstBatch(sql, first, failure);
    if (outcome != Outcome::Done) {
        if (outcome == Outcome::Failed)
            m_sortProblem =
                QStringLiteral("Sortieren nicht möglich: Fehler %1: %2").arg(failure.number).arg(failure.description);
        showOrder(-1, Qt::AscendingOrder);
        updateStatus();
        return;
    }
    m_restoring = true;
    m_model->setResult(m_stream.get(), headers, first);
    m_model->setServerSort(column, order);
    if (total >= 0)
        m_model->setTotalCount(total);
    if (header->count() == widths.size()) {
        for (int visual = 0; visual < columnOrder.size(); ++visual)
            header->moveSection(header->visualIndex(columnOrder.at(visual)), visual);
        for (int logical = 0; logical < widths.size(); ++logical)
            header->resizeSection(logical, widths.at(logical));
    } else {
        restoreLayout();
    }
    m_restoring = false;
    showOrder(column, order);
    m_view->scrollToTop();
}

void ctlBrowser::ClearData()
{
    m_model->clear();
    ++m_countGeneration;
    m_counting = false;
    m_stopped = false;
    m_sortProblem.clear();
    m_captionText.clear();
    m_staleReason.clear();
    updateCaption();
    if (m_stream) {
        if (m_stream->isBusy())
            QueryStream::retire(std::move(m_stream));
        else
            m_stream->stop();
    }
    if (m_counter && m_counter->isBusy())
        QueryStream::retire(std::move(m_counter));
    updateStatus();
}

const BrowserRecordset *ctlBrowser::CurrentRecord() const { return m_model->isActive() ? &m_record : nullptr; }

void ctlBrowser::setCaption(const QString &text)
{
    m_captionText = text;
    m_staleReason.clear();
    updateCaption();
}

void ctlBrowser::setStale(const QString &reason)
{
    m_staleReason = reason;
    updateCaption();
}

QString ctlBrowser::captionText() const { return m_caption->text(); }

void ctlBrowser::updateCaption()
{
    QString text = m_captionText;
    QPalette p = palette();
    if (!m_staleReason.isEmpty() && !text.isEmpty()) {
        text += QStringLiteral("  –  nicht mehr aktuell: ") + m_staleReason;
        p.setColor(QPalette::WindowText, QColor(176, 0, 0));
    }
    m_caption->setPalette(p);
    m_caption->setText(text);
    m_caption->setToolTip(text);
}

void ctlBrowser::restoreLayout()
{
    QHeaderView *header = m_view->horizontalHeader();
    const QStringList names = m_model->columnNames();
    for (int logical = 0; logical < names.size(); ++logical)
        header->moveSection(header->visualIndex(logical), logical);
    m_view->resizeColumnsToContents();
    const int maxWidth = qMax(80, m_view->width() / 2);
    for (int logical = 0; logical < names.size(); ++logical)
        if (header->sectionSize(logical) > maxWidth)
            header->resizeSection(logical, maxWidth);

    const BrowserColumnLayout saved = BrowserLayoutStore::load(m_loadedLayoutKey, m_loadedMitarbeiterId);
    int visual = 0;
    for (const QString &name : saved.order) {
        const int logical = static_cast<int>(names.indexOf(name));
        if (logical < 0)
            continue;
        header->moveSection(header->visualIndex(logical), visual++);
        if (saved.widths.contains(name))
            header->resizeSection(logical, saved.widths.value(name));
    }
}

void ctlBrowser::saveLayout()
{
    if (m_restoring || !m_model->isActive() || m_model->columnCount() == 0)
        return;
    const QHeaderView *header = m_view->horizontalHeader();
    BrowserColumnLayout layout;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString name = m_model->columnNames().value(logical);
        layout.order.append(name);
        layout.widths.insert(name, header->sectionSize(logical));
    }
    BrowserLayoutStore::save(m_loadedLayoutKey, m_loadedMitarbeiterId, layout);
}

void ctlBrowser::readVisibleRows()
{
    if (!m_model->isActive() || m_model->isFinished() || !m_view->isVisible())
        return;
    int bottom = m_view->rowAt(m_view->viewport()->height() - 1);
    if (bottom < 0)
        bottom = m_model->rowCount() - 1; // the rows end above the view's bottom
    m_model->readUpTo(bottom);
}

void ctlBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    readVisibleRows();
}

QString ctlBrowser::statusText() const { return m_status->text(); }

void ctlBrowser::updateStatus()
{
    if (m_waiting)
        return; // the wait has its own line
    QPalette p = palette();
    if (!m_model->isActive()) {
        QString text;
        if (m_stopped)
            text = QStringLiteral("Die Abfrage wurde angehalten.");
        if (!m_sortProblem.isEmpty()) {
            text = m_sortProblem;
            p.setColor(QPalette::WindowText, Qt::red);
        }
        m_status->setPalette(p);
        m_status->setText(text);
        m_status->setToolTip({});
        return;
    }
    const QLocale de(QLocale::German, QLocale::Germany);
    const qint64 loaded = m_model->loadedCount();
    const qint64 total = m_model->totalCount();
    QString text;
    QString tip;
    if (m_model->isFinished()) {
        text = rowsText(loaded);
    } else if (total >= 0) {
        text = QStringLiteral("%1, davon %2 gelesen – weitere Zeilen werden beim Blättern gelesen")
                   .arg(rowsText(std::max(total, loaded)), de.toString(loaded));
    } else {
        text = QStringLiteral("%1 Zeilen geladen, weitere Zeilen …").arg(de.toString(loaded));
        if (m_counting)
            text += QStringLiteral(" (Anzahl wird ermittelt)");
        else if (!m_countProblem.isEmpty())
            tip = QStringLiteral("Die Anzahl der Zeilen ist nicht bekannt (") + m_countProblem + QStringLiteral(").");
        if (tip.isEmpty())
            tip = QStringLiteral("Weitere Zeilen werden beim Blättern nachgeladen.");
    }
    if (m_model->sortColumn() >= 0)
        text += QStringLiteral(" – sortiert nach „%1“ %2")
                    .arg(m_model->headers().value(m_model->sortColumn()), m_model->sortOrder() == Qt::AscendingOrder
                                                                              ? QStringLiteral("aufsteigend")
                                                                              : QStringLiteral("absteigend"));
    if (!m_model->readError().isEmpty()) {
        text += QStringLiteral(" – weitere Zeilen konnten nicht gelesen werden: ") + m_model->readError();
        p.setColor(QPalette::WindowText, Qt::red);
    }
    m_status->setPalette(p);
    m_status->setText(text);
    m_status->setToolTip(tip);
}
