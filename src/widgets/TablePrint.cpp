#include "widgets/TablePrint.h"

#include "widgets/MessageBoxService.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QWidget>

namespace TablePrint {

void print(QWidget *parent, const QString &docName, const QString &dialogTitle, const QString &outputFile,
           const QString &html)
{
    if (!MessageBoxService::interactive())
        return; // nobody could answer the print dialog
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(docName);
    printer.setOutputFileName(outputFile);
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        printer.setOutputFormat(QPrinter::NativeFormat); // a printer stays the first choice
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(dialogTitle);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    if (parent)
        doc.setDefaultFont(parent->font());
    doc.setHtml(html);
    doc.print(&printer);
}

} // namespace TablePrint
