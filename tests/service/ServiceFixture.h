#pragma once

// The service module tests' fixture: a temporary folder and the module's test switches reset
// around each test (test_BS0006ServiceBAS.cpp and the platform files beside it).
#include "errors/BSErrorHandling.h"
#include "errors/ComponentFactory.h"
#include "service/BS0006ServiceBAS.h"
#include "service/FileSystemObject.h"
#include "service/IBSHelpClass.h"
#include "support/ErrorOf.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

inline const QString CRLF = QStringLiteral("\r\n");

class ServiceTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ComponentFactory<IFileSystemObject>::setCreator({});
        ComponentFactory<IBSHelpClass>::setCreator({});
        BS_mResetRunningInIde();
        BS_mSetIdeExeName({});
        Err().Clear();
    }
    void TearDown() override
    {
        ComponentFactory<IFileSystemObject>::setCreator({});
        ComponentFactory<IBSHelpClass>::setCreator({});
        BS_mResetRunningInIde();
        BS_mSetIdeExeName({});
        Err().Clear();
    }
    QString path(const QString &rel) const { return tmp.filePath(rel); }
};
