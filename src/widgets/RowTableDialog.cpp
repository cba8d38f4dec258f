/*
 * Shows a ready-made table of texts in a dialog and lets the user save it as CSV or print it. The
 * dialog holds the rows, the view reads them through a model that only refers to them, and both
 * outputs are built from the rows themselves, not from the view. The constructor wires the
 * buttons: each takes its file name from suggested(), then goes to exportCsv() or hands
 * documentHtml() to TablePrint.
 */
#include "widgets/RowTableDialog.h"

#include "suite/CountText.h"
#include "suite/ProtocolExport.h"
#include "widgets/FileDialogService.h"
#include "widgets/MessageBoxService.h"
#include "widgets/TablePrint.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QIODevice>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Vemo Kanzleiumstellung");

// The rows as they are, read-only; a model of its own, since a table of many thousand rows
// would make as many items.
class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(const RowTable &table, QObject *parent) : QAbstractTableModel(parent), m_table(table) {}
    // A flat table: a valid parent is a cell, and cells have no rows below them.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_table.rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_table.header.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const QStringList &row = m_table.rows.at(index.row());
        // A row may be shorter than the header: with four headings and three cells, column 3 shows
        // an empty text. Cells beyond the header are not shown, since columnCount() follows the
        // header.
        return index.column() < row.size() ? row.at(index.column()) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section < m_table.header.size())
            return m_table.header.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    // A reference, not a copy. The rows must not change while the view shows them, because the
    // model sends no reset or change signals.
    const RowTable &m_table;
};
} // namespace

RowTableDialog::RowTableDialog(RowTable table, const QString &directory, const QString &fileStem, QWidget *parent)
    : QDialog(parent), m_table(std::move(table)), m_directory(directory), m_fileStem(fileStem)
{
    setObjectName(QStringLiteral("dlgEinzelheiten"));
    setWindowTitle(m_table.title);
    auto *layout = new QVBoxLayout(this);
    auto *summary = new QLabel(m_table.summary, this);
    summary->setObjectName(QStringLiteral("lblZusammenfassung"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("tblEinzelheiten"));
    // The model must refer to the member: the parameter has been moved from and ends with the
    // constructor. The view is made its parent because setModel() takes no ownership.
    m_view->setModel(new RowsModel(m_table, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->setWordWrap(false); // one line per row, as many rows as fit
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Measured on the first rows only: on many thousand rows the measuring would take its time.
    m_view->horizontalHeader()->setResizeContentsPrecision(200);
    m_view->resizeColumnsToContents();
    layout->addWidget(m_view, 1);
    auto *count = new QLabel(m_table.rows.isEmpty() ? QStringLiteral("Es bleibt kein Datensatz zurück.")
                                                     : countText(m_table.rows.size(), QStringLiteral("Datensatz"),
                                                                 QStringLiteral("Datensätze")),
                             this);
    count->setObjectName(QStringLiteral("lblAnzahl"));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *csv = buttons->addButton(QStringLiteral("Als &CSV speichern …"), QDialogButtonBox::ActionRole);
    csv->setObjectName(QStringLiteral("cmdCsv"));
    QPushButton *print = buttons->addButton(QStringLiteral("&Drucken …"), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("cmdDrucken"));
    QPushButton *close = buttons->addButton(QStringLiteral("&Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("cmdSchliessen"));
    close->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(count, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(csv, &QPushButton::clicked, this, [this] {
        // An empty path means that the user cancelled; then nothing is written and no message
        // appears.
        const QString path = FileDialogService::saveFileName(this, QStringLiteral("Einzelheiten als CSV speichern"),
                                                             suggested(QStringLiteral(".csv")),
                                                             QStringLiteral("CSV-Dateien (*.csv)"));
        QString error;
        if (!path.isEmpty() && !exportCsv(path, &error))
            MessageBoxService::show(this, error, kTitle, MessageBoxService::Warning, MessageBoxService::Ok);
    });
    connect(print, &QPushButton::clicked, this, [this] {
        TablePrint::print(this, m_table.title, QStringLiteral("Einzelheiten drucken"), suggested(QStringLiteral(".pdf")),
                          documentHtml());
    });
    // Most of the window it belongs to, so that the table shows its columns and many rows.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        resize(owner->width() * 4 / 5, owner->height() * 4 / 5);
    else
        resize(fontMetrics().averageCharWidth() * 130, fontMetrics().height() * 30);
}

// The folder used last wins over the one given to the constructor. The stem "Auswirkung_Kanzlei_1"
// with ".csv" becomes Auswirkung_Kanzlei_1.csv in that folder, as a full path.
QString RowTableDialog::suggested(const QString &suffix) const
{
    const QString dir = FileDialogService::lastDirectory().isEmpty() ? m_directory : FileDialogService::lastDirectory();
    return QDir(dir).absoluteFilePath(m_fileStem + suffix);
}

bool RowTableDialog::exportCsv(const QString &path, QString *error) const
{
    // write() answers -1 on failure, so the callback reports only real write errors; zero bytes
    // written still counts as success.
    return ProtocolExport::save(
        path, [this](QIODevice &f) { return f.write(ProtocolExport::csv(m_table.header, m_table.rows)) >= 0; },
        error);
}

QString RowTableDialog::documentHtml() const
{
    return ProtocolExport::html(m_table.title, m_table.summary, m_table.header, m_table.rows);
}
