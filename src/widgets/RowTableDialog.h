#pragma once

#include "changeover/RunUi.h"

#include <QDialog>

class QTableView;

// A table of rows to look at before a decision ("Einzelheiten …" of the question before a run):
// the summary line above, the rows below, "Als CSV speichern …" and "Drucken …" as the protocol
// viewer has them. Modal; Escape and "Schließen" close it.
class RowTableDialog : public QDialog {
    Q_OBJECT
public:
    // `fileStem` names the suggested CSV or PDF file ("Auswirkung_Kanzlei_1"), `directory` where it
    // goes when nothing was saved before.
    RowTableDialog(RowTable table, const QString &directory, const QString &fileStem, QWidget *parent = nullptr);

    const RowTable &rows() const { return m_table; }
    QTableView *view() const { return m_view; }
    // The rows into a file; false with a German text when it cannot be written.
    bool exportCsv(const QString &path, QString *error) const;
    // What "Drucken …" prints.
    QString documentHtml() const;

private:
    QString suggested(const QString &suffix) const;

    RowTable m_table;
    QString m_directory;
    QString m_fileStem;
    QTableView *m_view = nullptr;
};
