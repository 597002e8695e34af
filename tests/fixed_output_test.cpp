// The programs that read nothing: exact output, arguments ignored, and standard input left
// alone even while it stays open.
#include "process.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct FixedOutput {
    std::string program;
    std::string out;
};

void PrintTo(const FixedOutput &c, std::ostream *os) {
    *os << c.program;
}

class FixedOutputProgram : public testing::TestWithParam<FixedOutput> {
  protected:
    std::string path() const {
        return std::string(PROGRAM_DIR) + "/" + GetParam().program;
    }
};

} // namespace

TEST_P(FixedOutputProgram, WritesExactlyItsOutput) {
    const ProcessResult result = runProcess(path(), "");
    EXPECT_EQ(GetParam().out, result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0, result.status);
}

TEST_P(FixedOutputProgram, IgnoresArgumentsAndInput) {
    const ProcessResult result = runProcess(path(), "1 2 3\nsome text\n", {"-x", "42", "--"});
    EXPECT_EQ(GetParam().out, result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0, result.status);
}

// Input that is never closed would block a program that tried to read it.
TEST_P(FixedOutputProgram, EndsWithoutWaitingForInput) {
    Process process(path());
    process.awaitOutput(std::string::npos, std::chrono::seconds(10));
    EXPECT_TRUE(process.outputClosed());
    const ProcessResult result = process.finish();
    EXPECT_EQ(GetParam().out, result.out);
    EXPECT_EQ(0, result.status);
}

INSTANTIATE_TEST_SUITE_P(Programs, FixedOutputProgram,
                         testing::Values(FixedOutput{"left-rotate", "45 56 43 67 90 12 24 23 "},
                                         FixedOutput{"max-even-odd", "3"},
                                         FixedOutput{"vector-grid", "10 10 10 10 10 10 "},
                                         FixedOutput{"string-walk", "quorvelantics"}));
