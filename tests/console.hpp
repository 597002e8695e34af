// Table-driven console tests: each case is the bytes fed to standard input and the exact bytes,
// stderr and exit status that must come back, as the system's text mode writes them.
#pragma once

#include "process.hpp"
#include "text_mode.hpp"

#include <algorithm>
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
    EXPECT_EQ(asWritten(c.out), result.out);
    EXPECT_EQ(asWritten(c.err), result.err);
    EXPECT_EQ(c.status, result.status);
}

// The one error line `start: reason` for a failure of the system's: whole where the reason's
// text is known, otherwise as one line that starts so.
inline void expectReasonLine(const std::string &start, const std::string &reason,
                             const std::string &actual) {
    if (!reason.empty()) {
        EXPECT_EQ(asWritten(start + ": " + reason + "\n"), actual);
        return;
    }
    EXPECT_TRUE(actual.starts_with(start + ": ")) << actual;
    EXPECT_TRUE(actual.ends_with(asWritten("\n"))) << actual;
    EXPECT_EQ(1, std::count(actual.begin(), actual.end(), '\n')) << actual;
}
