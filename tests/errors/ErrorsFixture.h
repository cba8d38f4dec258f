#pragma once

#include "errors/BSErrorClass.h"
#include "errors/BSErrorHandling.h"
#include "errors/CursorService.h"
#include "errors/MessageBoxService.h"

#include <gtest/gtest.h>

// Every test starts with no current error, nothing kept, the real report component (which only
// records where no modal window may open), answered message boxes and the delivered exe name.
class ErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BS_gSetExeNameOverride(QStringLiteral("VemoKanzleiumstellung"));
        MessageBoxService::setTestMode(true);
        setBSErrorClassFactory({});
        BSErrorClass::clearReports();
        CursorService::restore();
        CursorService::clearChanges();
        BS_gRestoreError(); // drops a kept error
        Err().Clear();
    }
    void TearDown() override
    {
        setBSErrorClassFactory({});
        BS_gSetExeNameOverride({});
        Err().Clear();
    }

    static QString stamp() { return BS_gsVersionStamp(); }
    static QString ctx(const QString &proc, const QString &cls = QStringLiteral("frmKanzleiumstellung"))
    {
        return QStringLiteral("\r\nVemoKanzleiumstellung.") + cls + QLatin1Char('.') + proc;
    }
};

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
