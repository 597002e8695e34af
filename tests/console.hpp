// Table-driven console tests: each case is the bytes fed to standard input and the exact bytes,
// stderr and exit status that must come back.
#pragma once

#include "process.hpp"

#include <cstddef>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

struct ConsoleCase {
    std::string input;
    std::string out;
    std::string err;
    int status = 0;
};

// Names a case by the start of its input, which keeps test names short for huge inputs too.
inline void PrintTo(const ConsoleCase &c, std::ostream *os) {
    constexpr std::size_t shown = 40;
    *os << testing::PrintToString(c.input.substr(0, shown));
    if (c.input.size() > shown) {
        *os << "... (" << c.input.size() << " bytes)";
    }
}

inline void expectExactRun(const std::string &path, const ConsoleCase &c) {
    const ProcessResult result = runProcess(path, c.input);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(c.err, result.err);
    EXPECT_EQ(c.status, result.status);
}
