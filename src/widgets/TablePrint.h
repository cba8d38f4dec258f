#pragma once

#include <QString>

class QWidget;

namespace TablePrint {

// Qt's print dialog, then the document (HTML, landscape) to the printer chosen. Printed into a
// file, it goes to `outputFile` (a full path: a bare name would land in whatever folder the
// program was started from). Nothing when nobody could answer the dialog.
void print(QWidget *parent, const QString &docName, const QString &dialogTitle, const QString &outputFile,
           const QString &html);

} // namespace TablePrint
