// The office list that the grid shows after start-up.
#include "frmKanzleiumstellung.h"

#include "errors/BSErrorHandling.h"
#include "errors/MessageBoxService.h"

#include <QCoreApplication>

void frmKanzleiumstellung::mShowKanzleien()
{
    try {
        mlShowData = -1;
        const QString sql = QStringLiteral("SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien");
        mWriteProtocol(1, QStringLiteral("mShowKanzleien"), sql);
        ctlBrowser->setMitarbeiterId(mlMitId);
        ctlBrowser->setModulId(0);
        ctlBrowser->setLayoutKey(QStringLiteral("VemoKanzleiumstellungKanzleien"));
        ctlBrowser->setSql(sql);
        ctlBrowser->LoadData();
    } catch (...) {
        // Without the office list the tool is of no use: say so and close, without a report.
        Err().Clear();
        MessageBoxService::show(this, QStringLiteral("Anmeldung am SQL-Server nicht möglich. Fehlende oder falsche Zugriffsrechte"),
                                QCoreApplication::applicationName(), MessageBoxService::Information, MessageBoxService::Ok);
        unloadWindow();
    }
}
