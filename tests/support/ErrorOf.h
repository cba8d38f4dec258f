#pragma once

#include "errors/VbError.h"

#include <gtest/gtest.h>

// The error that f raises; a failure of the test when it raises none.
template <class F> VbError errorOf(F &&f)
{
    try {
        f();
    } catch (const VbError &e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return VbError(0, {});
}

// A statement refused for want of a right, in the words of each server: PostgreSQL's SQLSTATE
// 42501, SQL Server's error 229 ("The SELECT permission was denied on the object …"); the T-SQL
// test engine gives it no number of its own, only PostgreSQL's text (docs/database.md).
inline bool refusedForWantOfARight(const QString &description)
{
    return description.contains(QLatin1String("42501")) || description.contains(QLatin1String("permission was denied"))
           || description.contains(QLatin1String("permission denied"));
}
