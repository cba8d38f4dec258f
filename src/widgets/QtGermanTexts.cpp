/*
 * Finds Qt's German base catalogue and installs it on the application once per process; a later
 * call only answers the path of the catalogue already in use.
 */
#include "widgets/QtGermanTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

QString installQtGermanTexts()
{
    static QTranslator *translator = nullptr;
    if (translator)
        return translator->filePath();
    // Held here until a load succeeds, so a failed search frees it and the next call searches
    // again.
    auto t = std::make_unique<QTranslator>();
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const QString &dir : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
        if (t->load(german, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            translator = t.release();
            translator->setParent(QCoreApplication::instance());
            QCoreApplication::installTranslator(translator);
            return translator->filePath();
        }
    }
    return {};
}
