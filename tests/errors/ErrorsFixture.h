#pragma once

#include "errors/BSErrorHandling.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

// Every test starts with no current error, nothing kept, a problem report and a fallback report
// that record (RecordingReporter) and the delivered exe name.
class ErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BS_gSetExeNameOverride(QStringLiteral("VemoKanzleiumstellung"));
        RecordingReporter::install();
        ComponentFactory<IBSErrorClass>::setCreator({});
        BS_gRestoreError(); // drops a kept error
        Err().Clear();
    }
    void TearDown() override
    {
        ComponentFactory<IBSErrorClass>::setCreator({});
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
