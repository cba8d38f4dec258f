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
