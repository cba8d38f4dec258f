#include "widgets/ProtocolViewer.h"

#include "changeover/RunJournal.h"
#include "suite/CountText.h"
#include "suite/ProtocolExport.h"
#include "suite/ProtocolFormat.h"
#include "widgets/FileDialogService.h"
#include "widgets/MessageBoxService.h"
#include "widgets/TablePrint.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int KindRole = Qt::UserRole + 1;
constexpr int ChangeoverRole = Qt::UserRole + 2; // the journal's run an entry belongs to, 0 none
constexpr int FileRole = Qt::UserRole + 3;       // of a changeover's item: its protocol file
const QString kTitle = QStringLiteral("Vemo Kanzleiumstellung");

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
    void setChangeover(qint32 runId)
    {
        m_changeover = runId;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QAbstractItemModel *m = sourceModel();
        if (m_changeover != 0
            && m->index(row, ProtocolViewer::ColTime, parent).data(ChangeoverRole).toInt() != m_changeover)
            return false;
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
    qint32 m_changeover = 0;
    QString m_text;
};
} // namespace

ProtocolViewer::ProtocolViewer(const QString &filePath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_filePath(filePath)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ProtocolViewer"));
    resize(1000, 600);

    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels(ProtocolExport::header() << QStringLiteral("Programmstart"));
    auto *filter = new EntryFilter(this);
    m_proxy = filter;
    m_proxy->setSourceModel(m_model);

    m_run = new QComboBox(this);
    m_run->setObjectName(QStringLiteral("cboLauf"));
    m_run->setToolTip(QStringLiteral("Die Einträge eines Programmstarts (eine Protokolldatei) oder aller."));
    m_changeover = new QComboBox(this);
    m_changeover->setObjectName(QStringLiteral("cboUmstellung"));
    m_changeover->setToolTip(
        QStringLiteral("Die Einträge einer Umstellung (Nr. im Umstellungsjournal), einer Wiederholung, eines "
                       "Abschlusses oder eines Rückgängigmachens."));
    m_changeover->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cboArt"));
    m_kind->addItem(QStringLiteral("Alle Arten"), 0);
    for (int k = 1; k <= 3; ++k)
        m_kind->addItem(ProtocolExport::kindText(k), k);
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
    m_table->setColumnHidden(ColRun, true);

    auto *copy = new QAction(QStringLiteral("Kopieren"), m_table);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    m_table->addAction(copy);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Programmstart:"), this));
    top->addWidget(m_run);
    top->addWidget(new QLabel(QStringLiteral("Umstellung:"), this));
    top->addWidget(m_changeover);
    top->addWidget(new QLabel(QStringLiteral("Art:"), this));
    top->addWidget(m_kind);
    top->addWidget(new QLabel(QStringLiteral("Suche:"), this));
    top->addWidget(m_search, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    const auto button = [&](const char *name, const QString &text, void (ProtocolViewer::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bottom->addWidget(b);
    };
    button("cmdCsv", QStringLiteral("Als CSV speichern …"), &ProtocolViewer::exportCsvAsked);
    button("cmdPdf", QStringLiteral("Als PDF speichern …"), &ProtocolViewer::exportPdfAsked);
    button("cmdDrucken", QStringLiteral("Drucken …"), &ProtocolViewer::printAsked);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);

    fillRuns();
    connect(m_run, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(m_changeover, &QComboBox::currentIndexChanged, this, [this, filter](int i) {
        const qint32 id = m_changeover->itemData(i).toInt();
        // The changeover's program start is read, and of it only the changeover's entries shown.
        const QString file = m_changeover->itemData(i, FileRole).toString();
        if (id != 0 && !file.isEmpty() && shownRun() != file && !shownRun().isEmpty())
            setRun(file);
        filter->setChangeover(id);
    });
    connect(m_kind, &QComboBox::currentIndexChanged, this,
            [this, filter](int i) { filter->setKind(m_kind->itemData(i).toInt()); });
    connect(m_search, &QLineEdit::textChanged, this, [filter](const QString &t) { filter->setText(t); });
    // The line counts what is shown.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_proxy, signal, this, [this] { updateStatus(); });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] { updateStatus(); });
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] { updateStatus(); });
}

QString ProtocolViewer::changeoverLabel(qint32 runId, const QString &marker, const QString &time)
{
    // "Nr. 12 (Umstellung), 17.12.2026 12:00:01"
    const QString kind = marker.section(QLatin1Char('('), 1).chopped(1);
    return QStringLiteral("Nr. %1").arg(runId) + (kind.isEmpty() ? QString() : QStringLiteral(" (") + kind + ')')
           + (time.isEmpty() ? QString() : QStringLiteral(", ") + time.left(19));
}

void ProtocolViewer::fillChangeovers()
{
    struct Found {
        qint32 id;
        QString label;
        QString file;
    };
    QList<Found> found;
    for (const QString &file : runFiles())
        for (const QStringList &cells : ProtocolExport::rowsOfFile(file))
            if (const qint32 id = RunJournal::markedRun(cells.value(ColProcedure), cells.value(ColMessage)))
                found.append({id, changeoverLabel(id, cells.value(ColMessage), cells.value(ColTime)), file});
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.id > b.id; });
    const QSignalBlocker block(m_changeover);
    const qint32 chosen = m_changeover->count() ? m_changeover->currentData().toInt() : 0;
    m_changeover->clear();
    m_changeover->addItem(QStringLiteral("Alle Umstellungen"), 0);
    for (const Found &f : found) {
        m_changeover->addItem(f.label, f.id);
        m_changeover->setItemData(m_changeover->count() - 1, f.file, FileRole);
    }
    const int i = m_changeover->findData(chosen);
    m_changeover->setCurrentIndex(i < 0 ? 0 : i);
    static_cast<EntryFilter *>(m_proxy)->setChangeover(m_changeover->currentData().toInt());
}

void ProtocolViewer::setChangeover(qint32 runId)
{
    const int i = m_changeover->findData(runId);
    m_changeover->setCurrentIndex(i < 0 ? 0 : i);
}

void ProtocolViewer::updateStatus()
{
    int problems = 0;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        if (m_proxy->index(r, ColKind).data(KindRole).toInt() == 2)
            ++problems;
    const int shown = m_proxy->rowCount();
    const int all = m_model->rowCount();
    const QString run = shownRun();
    QString text = countText(shown, QStringLiteral("Eintrag"), QStringLiteral("Einträge"));
    if (shown != all)
        text += QStringLiteral(" von %1 angezeigt").arg(QLocale(QLocale::German).toString(all));
    text += QStringLiteral(", davon %1 mit Problemen — %2")
                .arg(QLocale(QLocale::German).toString(problems))
                .arg(run.isEmpty() ? QStringLiteral("alle Programmstarts in ")
                                         + QDir::toNativeSeparators(QFileInfo(m_filePath).absolutePath())
                                   : QDir::toNativeSeparators(run));
    m_status->setText(text);
}

void ProtocolViewer::setApplication(const QString &application) { setProperty("application", application); }

// "VemoKanzleiumstellung_20240501-093015" -> "01.05.2024 09:30:15"
QString ProtocolViewer::runLabel(const QString &filePath)
{
    static const QRegularExpression stamp(QStringLiteral("_(\\d{8}-\\d{6})"));
    const QString base = QFileInfo(filePath).completeBaseName();
    const QRegularExpressionMatch m = stamp.match(base);
    const QDateTime t =
        m.hasMatch() ? QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss")) : QDateTime();
    const QString rest = m.hasMatch() ? base.mid(m.capturedEnd()) : QString();
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + rest : base;
}

QStringList ProtocolViewer::runFiles() const
{
    // The files of the same program: the name up to the time stamp, and the same extension.
    const QFileInfo own(m_filePath);
    static const QRegularExpression stamp(QStringLiteral("_\\d{8}-\\d{6}"));
    const QString base = own.completeBaseName();
    const qsizetype cut = base.indexOf(stamp);
    const QString prefix = cut > 0 ? base.left(cut + 1) : base;
    QStringList files;
    for (const QFileInfo &f : own.dir().entryInfoList({prefix + QStringLiteral("*.") + own.suffix()}, QDir::Files))
        files << f.absoluteFilePath();
    if (!files.contains(own.absoluteFilePath()))
        files << own.absoluteFilePath();
    // Newest first: the time stamp in the name orders them.
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return QFileInfo(a).fileName() > QFileInfo(b).fileName(); });
    return files;
}

void ProtocolViewer::fillRuns()
{
    const QSignalBlocker block(m_run);
    const QString own = QFileInfo(m_filePath).absoluteFilePath();
    const QString chosen = m_run->count() ? m_run->currentData().toString() : own;
    m_run->clear();
    m_run->addItem(QStringLiteral("Alle Programmstarts"), QString());
    for (const QString &f : runFiles())
        m_run->addItem(runLabel(f) + (f == own ? QStringLiteral(" (aktuell)") : QString()), f);
    const int i = m_run->findData(chosen);
    m_run->setCurrentIndex(i < 0 ? m_run->findData(own) : i);
}

void ProtocolViewer::setRun(const QString &filePath)
{
    const int i = m_run->findData(filePath.isEmpty() ? QString() : QFileInfo(filePath).absoluteFilePath());
    if (i >= 0)
        m_run->setCurrentIndex(i); // reloads
}

QString ProtocolViewer::shownRun() const { return m_run->currentData().toString(); }

void ProtocolViewer::reload()
{
    fillRuns();
    const QString run = shownRun();
    QStringList files = run.isEmpty() ? runFiles() : QStringList{run};
    std::reverse(files.begin(), files.end()); // oldest first: the entries in the order they came
    m_model->removeRows(0, m_model->rowCount());
    for (const QString &file : files) {
        const QString label = runLabel(file);
        qint32 changeover = 0; // from a run's marker to its end in the journal
        for (const QStringList &cells : ProtocolExport::rowsOfFile(file)) {
            if (const qint32 id = RunJournal::markedRun(cells.value(ColProcedure), cells.value(ColMessage)))
                changeover = id;
            const qint32 ended = RunJournal::endedRun(cells.value(ColProcedure), cells.value(ColMessage));
            QList<QStandardItem *> row;
            for (const QString &c : cells)
                row << new QStandardItem(c);
            row << new QStandardItem(label);
            const qint32 kind = cells.value(ColKind).section(QLatin1Char(' '), 0, 0).toInt();
            row[ColKind]->setData(kind, KindRole);
            row[ColTime]->setData(changeover, ChangeoverRole);
            if (ended != 0 && ended == changeover)
                changeover = 0;
            const QString message = cells.value(ColMessage);
            row[ColMessage]->setToolTip(message.size() > 2000 ? message.left(2000) + QStringLiteral(" …") : message);
            if (kind == 2)
                for (QStandardItem *it : row)
                    it->setBackground(QColor(255, 205, 205));
            m_model->appendRow(row);
        }
    }
    fillChangeovers();
    m_table->setColumnHidden(ColRun, !run.isEmpty());
    m_table->resizeColumnToContents(ColTime);
    m_table->resizeColumnToContents(ColKind);
    m_table->setColumnWidth(ColProcedure, 260);
    updateStatus();
    // At the latest entries: where the current run stands.
    m_table->scrollToBottom();
    if (m_proxy->rowCount() > 0)
        m_table->setCurrentIndex(m_proxy->index(m_proxy->rowCount() - 1, ColTime));
}

void ProtocolViewer::setKindFilter(qint32 kind)
{
    const int i = m_kind->findData(kind);
    m_kind->setCurrentIndex(i < 0 ? 0 : i);
}

void ProtocolViewer::setSearchText(const QString &text) { m_search->setText(text); }

QStringList ProtocolViewer::shownHeader() const
{
    QStringList out;
    for (int c = 0; c < ColumnCount; ++c)
        if (!m_table->isColumnHidden(c))
            out << m_model->headerData(c, Qt::Horizontal).toString();
    return out;
}

QList<QStringList> ProtocolViewer::shownTexts() const
{
    QList<QStringList> rows;
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c)
            if (!m_table->isColumnHidden(c))
                cells << m_proxy->index(r, c).data().toString();
        rows << cells;
    }
    return rows;
}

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
            if (!m_table->isColumnHidden(c))
                cells.append(m_proxy->index(r, c).data().toString());
        lines.append(cells.join(QLatin1Char('\t')));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
    return text;
}

bool ProtocolViewer::exportCsv(const QString &path, QString *error)
{
    return ProtocolExport::save(
        path, [this](QIODevice &f) { return f.write(ProtocolExport::csv(shownHeader(), shownTexts())) >= 0; }, error);
}

QString ProtocolViewer::documentHtml() const
{
    return ProtocolExport::html(
        windowTitle(),
        m_run->currentText() + QStringLiteral(" — ") + QString::number(m_proxy->rowCount()) + QStringLiteral(" Einträge"),
        shownHeader(), shownTexts(),
        [this](int r) { return m_proxy->index(r, ColKind).data(KindRole).toInt() == 2; }); // as the table shows it: red
}

bool ProtocolViewer::exportPdf(const QString &path, QString *error)
{
    // Into the file that ProtocolExport opens with the protocol's rights (a printer would create
    // it with the umask's), at a printer's high resolution.
    return ProtocolExport::save(
        path,
        [this](QIODevice &f) {
            {
                QPdfWriter writer(&f);
                writer.setResolution(1200);
                writer.setPageOrientation(QPageLayout::Landscape);
                writer.setTitle(windowTitle());
                QTextDocument doc;
                doc.setDefaultFont(font());
                doc.setHtml(documentHtml());
                doc.print(&writer);
            }
            return f.pos() > 0;
        },
        error);
}

void ProtocolViewer::exportCsvAsked()
{
    const QString path = FileDialogService::saveFileName(
        this, QStringLiteral("Protokoll als CSV speichern"),
        QFileInfo(m_filePath).dir().filePath(QFileInfo(m_filePath).completeBaseName() + QStringLiteral(".csv")),
        QStringLiteral("CSV-Dateien (*.csv)"));
    QString error;
    if (!path.isEmpty() && !exportCsv(path, &error))
        MessageBoxService::show(this, error, kTitle, MessageBoxService::Warning, MessageBoxService::Ok);
}

void ProtocolViewer::exportPdfAsked()
{
    const QString path = FileDialogService::saveFileName(
        this, QStringLiteral("Protokoll als PDF speichern"),
        QFileInfo(m_filePath).dir().filePath(QFileInfo(m_filePath).completeBaseName() + QStringLiteral(".pdf")),
        QStringLiteral("PDF-Dateien (*.pdf)"));
    QString error;
    if (!path.isEmpty() && !exportPdf(path, &error))
        MessageBoxService::show(this, error, kTitle, MessageBoxService::Warning, MessageBoxService::Ok);
}

QString ProtocolViewer::printFileName() const
{
    const QFileInfo protocol(m_filePath);
    const QString dir =
        FileDialogService::lastDirectory().isEmpty() ? protocol.absolutePath() : FileDialogService::lastDirectory();
    return QDir(dir).absoluteFilePath(protocol.completeBaseName() + QStringLiteral(".pdf"));
}

void ProtocolViewer::printAsked()
{
    TablePrint::print(this, windowTitle(), QStringLiteral("Protokoll drucken"), printFileName(), documentHtml());
}

void ProtocolViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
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
    } else {
        v->setRun(filePath); // back at the current run
    }
    v->setApplication(application);
    v->setWindowTitle(caption);
    v->reload();
    v->show();
    v->raise();
    v->activateWindow();
    return v;
}
