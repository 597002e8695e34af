// The table of known digit counts of n! over the whole int range, shared by the quick and the
// slow factorial tests; tests/factorial_table/make_table.py generates the rows.
#pragma once

#include <ostream>

struct KnownCount {
    int n;
    bool fastSumDeclines; // log10 n! lies within the fast sum's error bound of a whole number
    long long digits;
};

// Names a row by its n in test output.
inline void PrintTo(const KnownCount &c, std::ostream *os) {
    *os << c.n;
}

inline constexpr KnownCount knownCounts[] = {
#include "factorial_known_counts.inc"
};
