#include "widgets/ctlBrowser.h"

#include "db/QueryStream.h"
#include "errors/VbError.h"
#include "widgets/BrowserHeaderNames.h"
#include "widgets/BrowserLayoutStore.h"
#include "widgets/BrowserModel.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <map>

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
    : QWidget(parent), m_model(new BrowserModel(this)), m_view(new BrowserView(this)), m_record(m_model, m_view)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_view->setObjectName(QStringLiteral("table"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    m_view->setSortingEnabled(true);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setWordWrap(false);
    layout->addWidget(m_view, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    setFocusProxy(m_view);

    connect(m_model, &BrowserModel::stateChanged, this, &ctlBrowser::updateStatus);
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT DblClick(this);
    });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { saveLayout(); });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { saveLayout(); });
    connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int logical) { m_view->horizontalHeader()->setSortIndicatorShown(logical >= 0); });
    updateStatus();
}

ctlBrowser::~ctlBrowser()
{
    // The model must stop listening before the stream and its thread go away.
    m_model->clear();
    m_stream.reset();
}

void ctlBrowser::setDbSettings(std::optional<DbSettings> settings)
{
    m_model->clear();
    m_stream.reset();
    m_settings = std::move(settings);
}

void ctlBrowser::LoadData()
{
    m_model->clear();
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    if (m_sql.trimmed().isEmpty())
        throw VbError(ErrNo::Database, QStringLiteral("Für die Tabelle ist keine SQL-Anweisung gesetzt."),
                      QStringLiteral("ctlBrowser"));
    if (!m_stream)
        m_stream = std::make_unique<QueryStream>(m_settings);
    QueryStream::FirstBatch first;
    try {
        first = m_stream->start(m_sql, FirstBatchSize);
    } catch (VbError &e) {
        if (e.record().source.isEmpty())
            e.record().source = QStringLiteral("ctlBrowser");
        m_status->setText(QStringLiteral("Die Abfrage ist fehlgeschlagen."));
        throw;
    }
    m_loadedLayoutKey = m_layoutKey;
    m_loadedMitarbeiterId = m_mitarbeiterId;
    m_restoring = true;
    m_model->setResult(m_stream.get(), BrowserHeaderNames::fromStatement(m_sql, first.columns), first);
    restoreLayout();
    m_restoring = false;
    m_view->scrollToTop();
}

void ctlBrowser::ClearData()
{
    m_model->clear();
    if (m_stream)
        m_stream->stop();
}

const BrowserRecordset *ctlBrowser::CurrentRecord() const { return m_model->isActive() ? &m_record : nullptr; }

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

QString ctlBrowser::statusText() const { return m_status->text(); }

void ctlBrowser::updateStatus()
{
    if (!m_model->isActive()) {
        m_status->clear();
        m_status->setToolTip({});
        return;
    }
    const QLocale de(QLocale::German, QLocale::Germany);
    const int n = m_model->rowCount();
    QString text;
    if (m_model->isFinished())
        text = n == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(de.toString(n));
    else
        text = QStringLiteral("%1 Zeilen geladen, weitere Zeilen …").arg(de.toString(n));
    if (m_model->sortColumn() >= 0 && !m_model->isFinished())
        text += QStringLiteral(" (sortiert sind nur die geladenen Zeilen)");
    QPalette p = palette();
    if (!m_model->readError().isEmpty()) {
        text += QStringLiteral(" – weitere Zeilen konnten nicht gelesen werden: ") + m_model->readError();
        p.setColor(QPalette::WindowText, Qt::red);
    }
    m_status->setPalette(p);
    m_status->setText(text);
    m_status->setToolTip(m_model->isFinished() ? QString()
                                               : QStringLiteral("Weitere Zeilen werden beim Blättern nachgeladen."));
}
