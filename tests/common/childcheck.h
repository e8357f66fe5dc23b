// A check for a test's child process, whose verdict is its exit status: 0 when every check
// held, else 1 from the function that made the first failed check, named on stderr.
#pragma once

#include <cstdio>

#define KV_CHECK(condition)                                                                        \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__);            \
            return 1;                                                                              \
        }                                                                                          \
    } while (false)
