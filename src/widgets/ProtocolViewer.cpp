#include "widgets/ProtocolViewer.h"

#include "suite/ProtocolFormat.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int KindRole = Qt::UserRole + 1;

// Filter by kind (column Art) and by a text in procedure or message.
class EntryFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setKind(qint32 kind)
    {
        m_kind = kind;
        invalidateFilter();
    }
    void setText(const QString &text)
    {
        m_text = text;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QAbstractItemModel *m = sourceModel();
        if (m_kind != 0 && m->index(row, ProtocolViewer::ColKind, parent).data(KindRole).toInt() != m_kind)
            return false;
        if (m_text.isEmpty())
            return true;
        for (int c : {ProtocolViewer::ColProcedure, ProtocolViewer::ColMessage})
            if (m->index(row, c, parent).data().toString().contains(m_text, Qt::CaseInsensitive))
                return true;
        return false;
    }

private:
    qint32 m_kind = 0;
    QString m_text;
};

QString kindText(qint32 kind)
{
    switch (kind) {
    case 1: return QStringLiteral("1 Ablauf");
    case 2: return QStringLiteral("2 Problem");
    case 3: return QStringLiteral("3 Hinweis");
    default: return kind == 0 ? QString() : QString::number(kind);
    }
}
} // namespace

ProtocolViewer::ProtocolViewer(const QString &filePath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_filePath(filePath)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ProtocolViewer"));
    resize(1000, 600);

    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Zeit"), QStringLiteral("Art"), QStringLiteral("Prozedur"), QStringLiteral("Meldung")});
    auto *filter = new EntryFilter(this);
    m_proxy = filter;
    m_proxy->setSourceModel(m_model);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cboArt"));
    m_kind->addItem(QStringLiteral("Alle Arten"), 0);
    for (int k = 1; k <= 3; ++k)
        m_kind->addItem(kindText(k), k);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("txtSuche"));
    m_search->setPlaceholderText(QStringLiteral("Suchen in Prozedur und Meldung"));
    m_search->setClearButtonEnabled(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblProtokoll"));
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *copy = new QAction(QStringLiteral("Kopieren"), m_table);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    m_table->addAction(copy);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Art:"), this));
    top->addWidget(m_kind);
    top->addWidget(new QLabel(QStringLiteral("Suche:"), this));
    top->addWidget(m_search, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);

    connect(m_kind, &QComboBox::currentIndexChanged, this,
            [this, filter](int i) { filter->setKind(m_kind->itemData(i).toInt()); });
    connect(m_search, &QLineEdit::textChanged, this, [filter](const QString &t) { filter->setText(t); });
}

void ProtocolViewer::setApplication(const QString &application) { setProperty("application", application); }

void ProtocolViewer::reload()
{
    const QList<ProtocolEntry> entries = ProtocolFormat::readFile(m_filePath);
    m_model->removeRows(0, m_model->rowCount());
    int problems = 0;
    for (const ProtocolEntry &e : entries) {
        QList<QStandardItem *> row;
        QString message = e.raw.isEmpty() ? e.texts.value(1) : e.raw;
        for (int i = 2; i < e.texts.size(); ++i)
            if (!e.texts.at(i).isEmpty())
                message += QStringLiteral(" | ") + e.texts.at(i);
        row << new QStandardItem(e.time.isValid() ? e.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"))
                                                  : QString())
            << new QStandardItem(kindText(e.kind)) << new QStandardItem(e.texts.value(0)) << new QStandardItem(message);
        row[ColKind]->setData(e.kind, KindRole);
        row[ColMessage]->setToolTip(message.size() > 2000 ? message.left(2000) + QStringLiteral(" …") : message);
        if (e.kind == 2) {
            ++problems;
            for (QStandardItem *it : row)
                it->setBackground(QColor(255, 205, 205));
        }
        m_model->appendRow(row);
    }
    m_table->resizeColumnToContents(ColTime);
    m_table->resizeColumnToContents(ColKind);
    m_table->setColumnWidth(ColProcedure, 260);
    m_status->setText(QStringLiteral("%1 Einträge, davon %2 mit Problemen — %3")
                          .arg(entries.size())
                          .arg(problems)
                          .arg(QDir::toNativeSeparators(m_filePath)));
}

void ProtocolViewer::setKindFilter(qint32 kind)
{
    const int i = m_kind->findData(kind);
    m_kind->setCurrentIndex(i < 0 ? 0 : i);
}

void ProtocolViewer::setSearchText(const QString &text) { m_search->setText(text); }

QString ProtocolViewer::copySelection()
{
    QList<int> rows;
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows())
        rows.append(i.row());
    if (rows.isEmpty())
        for (int r = 0; r < m_proxy->rowCount(); ++r)
            rows.append(r);
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int r : rows) {
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c)
            cells.append(m_proxy->index(r, c).data().toString());
        lines.append(cells.join(QLatin1Char('\t')));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
    return text;
}

namespace {
QPointer<ProtocolViewer> &lastViewerRef()
{
    static QPointer<ProtocolViewer> v;
    return v;
}
} // namespace

ProtocolViewer *ProtocolViewer::lastOpened() { return lastViewerRef().data(); }

ProtocolViewer *ProtocolViewer::showFile(const QString &filePath, const QString &application, const QString &caption)
{
    ProtocolViewer *v = lastOpened();
    if (!v || v->filePath() != filePath) {
        v = new ProtocolViewer(filePath);
        lastViewerRef() = v;
    }
    v->setApplication(application);
    v->setWindowTitle(caption);
    v->reload();
    v->show();
    v->raise();
    v->activateWindow();
    return v;
}
