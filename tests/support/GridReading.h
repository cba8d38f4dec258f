#pragma once

// Reading a grid's rows to the end, as scrolling to the last row would (tests of src/grid and of
// the grid control).
#include "grid/BrowserModel.h"

#include <QTest>
#include <gtest/gtest.h>

inline void readAll(BrowserModel *m)
{
    while (!m->isFinished()) {
        const int before = m->loadedCount();
        if (m->canFetchMore({}))
            m->fetchMore({});
        else
            m->readUpTo(before);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->loadedCount() > before || m->isFinished(); }, 15000));
    }
}
