/*
 * Gives each test a directory of its own and a time that it can move, and brings a protocol object
 * to recording by setting directory, file name and application before activating it.
 */
#pragma once

// The protocol tests' fixture: a protocol set up in a temporary directory, with a clock that the
// test sets (test_Protocol.cpp and the platform files beside it).
#include "suite/AEProtokollClass.h"
#include "suite/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline const QDateTime kStart(QDate(2024, 5, 1), QTime(9, 30, 15, 123));

// An unreadable file and an empty one both give an empty list. The last newline is cut off first,
// or split would add a blank entry.
inline QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString all = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(all.isEmpty() || all.endsWith('\n'));
    all.chop(1);
    return all.isEmpty() ? QStringList() : all.split('\n');
}

inline QStringList seven(const QString &procedure, const QString &message)
{
    return {procedure, message, {}, {}, {}, {}, {}};
}

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reads the member at each call, so a test moves the clock by assigning to now.
        Clock::setSource([this] { return now; });
    }
    void TearDown() override { Clock::setSource({}); }
    void setUp(AEProtokollClass &p, const QString &name = "VemoKanzleiumstellung_20240501-093015")
    {
        p.SetDirectory(dir.path());
        p.SetFileName(name);
        p.SetApplication("VemoKanzleiumstellung");
        p.SetActive(true);
    }
    QString path(const QString &name = "VemoKanzleiumstellung_20240501-093015") const
    {
        return dir.path() + "/" + name + ".log";
    }

    QTemporaryDir dir;
    QDateTime now = kStart;
};
