// Invariant checks for the fuzz programs: a broken invariant aborts, so libFuzzer saves the input.
#pragma once

#include <QString>
#include <cstdio>
#include <cstdlib>

inline void fuzzCheck(bool holds, const char *invariant, const QString &detail = QString())
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", qUtf8Printable(detail.left(2000)));
    std::abort();
}
