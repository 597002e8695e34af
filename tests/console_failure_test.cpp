// Console behaviour shared by the programs, each with its own code for it: what every program
// does when standard output is full or closed, or standard input cannot be read, and how the
// programs that read numbers show a bad token.
#include "console.hpp"
#include "platform.hpp"
#include "process.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>

using namespace std::string_literals;

namespace {

std::string pathOf(const std::string &program) {
    return std::string(PROGRAM_DIR) + "/" + program;
}

struct ProgramInput {
    std::string program;
    std::string input;
};

void PrintTo(const ProgramInput &c, std::ostream *os) {
    *os << c.program;
}

// Inputs that stop short where a program that went on after a failed write would report bad
// input instead: last-occur lacks its key, factorial-digits has a bad second case, and name-echo
// gets nothing at all.
const ProgramInput writingPrograms[] = {
    {"rem-dups", "3 1 2 3"}, {"last-occur", "3 1 2 3"}, {"factorial-digits", "3 5 x"},
    {"name-echo", ""},       {"left-rotate", ""},       {"max-even-odd", ""},
    {"vector-grid", ""},     {"string-walk", ""},
};

class WriteFailure : public testing::TestWithParam<ProgramInput> {};

} // namespace

TEST_P(WriteFailure, UnwritableOutputIsReported) {
    const ProgramInput &c = GetParam();
    const ProcessResult result =
        runProcess(pathOf(c.program), c.input, {}, unwritableOutput.redirections);
    expectReasonLine(c.program + ": cannot write standard output", unwritableOutput.reason,
                     result.err);
    EXPECT_EQ(1, result.status);
}

TEST_P(WriteFailure, ClosedOutputIsReported) {
    const ProgramInput &c = GetParam();
    const ProcessResult result =
        runProcess(pathOf(c.program), c.input, {}, closedOutput.redirections);
    expectReasonLine(c.program + ": cannot write standard output", closedOutput.reason, result.err);
    EXPECT_EQ(1, result.status);
}

INSTANTIATE_TEST_SUITE_P(Programs, WriteFailure, testing::ValuesIn(writingPrograms));

// One case costs about 20 seconds at INT_MAX; the first answer fails, so none of them is counted.
TEST(WriteFailureTiming, FactorialDigitsStopsAtTheFirstFailedAnswer) {
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result =
        runProcess(pathOf("factorial-digits"), "4 5 2147483647 2147483647 2147483647", {},
                   unwritableOutput.redirections);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    expectReasonLine("factorial-digits: cannot write standard output", unwritableOutput.reason,
                     result.err);
    EXPECT_EQ(1, result.status);
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

// A prompt that cannot be written ends the run before the read: the read would fail too, and a
// program that read first would report that instead.
TEST(WriteFailureOrder, NameEchoReportsItsPromptBeforeReading) {
    Redirections neither = unwritableOutput.redirections;
    neither.input = unreadableInput.redirections.input;
    const ProcessResult result = runProcess(pathOf("name-echo"), "", {}, neither);
    expectReasonLine("name-echo: cannot write standard output", unwritableOutput.reason,
                     result.err);
    EXPECT_EQ(1, result.status);
}

namespace {

struct ReadingProgram {
    std::string program;
    std::string outputBeforeReading;
};

void PrintTo(const ReadingProgram &c, std::ostream *os) {
    *os << c.program;
}

class ReadFailure : public testing::TestWithParam<ReadingProgram> {};

} // namespace

// Reading a directory fails with an error, not with the end of input.
TEST_P(ReadFailure, DirectoryAsInputIsReported) {
    const ReadingProgram &c = GetParam();
    const ProcessResult result =
        runProcess(pathOf(c.program), "", {}, unreadableInput.redirections);
    EXPECT_EQ(c.outputBeforeReading, result.out);
    expectReasonLine(c.program + ": cannot read standard input", unreadableInput.reason,
                     result.err);
    EXPECT_EQ(1, result.status);
}

TEST_P(ReadFailure, ClosedInputIsReported) {
    const ReadingProgram &c = GetParam();
    const ProcessResult result = runProcess(pathOf(c.program), "", {}, closedInput.redirections);
    EXPECT_EQ(c.outputBeforeReading, result.out);
    expectReasonLine(c.program + ": cannot read standard input", closedInput.reason, result.err);
    EXPECT_EQ(1, result.status);
}

INSTANTIATE_TEST_SUITE_P(Programs, ReadFailure,
                         testing::Values(ReadingProgram{"rem-dups", ""},
                                         ReadingProgram{"last-occur", ""},
                                         ReadingProgram{"factorial-digits", ""},
                                         ReadingProgram{"name-echo", "Enter your name"}));

namespace {

// A bad token and how the diagnostic shows it.
struct ShownToken {
    std::string token;
    std::string shown;
};

void PrintTo(const ShownToken &c, std::ostream *os) {
    *os << testing::PrintToString(c.token.substr(0, 12));
}

// The program, and what its diagnostic says before "found" when the first number after a count
// of 1 is bad.
struct NumberReader {
    std::string program;
    std::string expected;
};

void PrintTo(const NumberReader &c, std::ostream *os) {
    *os << c.program;
}

class TokenShown : public testing::TestWithParam<std::tuple<NumberReader, ShownToken>> {};

} // namespace

TEST_P(TokenShown, EscapedAndMarkedWhenCut) {
    const auto &[reader, token] = GetParam();
    const ProcessResult result = runProcess(pathOf(reader.program), "1 " + token.token + " 7");
    EXPECT_EQ("", result.out);
    EXPECT_EQ(asWritten(reader.program + ": " + reader.expected + ", found " + token.shown + "\n"),
              result.err);
    EXPECT_EQ(1, result.status);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenShown,
    testing::Combine(
        testing::Values(NumberReader{"rem-dups", "expected value 1 of 1"},
                        NumberReader{"last-occur", "expected value 1 of 1"},
                        NumberReader{"factorial-digits", "expected n for case 1 of 1"}),
        testing::Values(ShownToken{"\x1b[31mred", R"("\x1b[31mred")"},
                        ShownToken{"say\"hi\"", R"("say\"hi\"")"},
                        ShownToken{"back\\slash", R"("back\\slash")"},
                        ShownToken{"caf\xc3\xa9", R"("caf\xc3\xa9")"},
                        ShownToken{"nul\0byte"s, R"("nul\x00byte")"},
                        ShownToken{"\x7f\x01", R"("\x7f\x01")"}, ShownToken{"-\x80", R"("-\x80")"},
                        ShownToken{std::string(32, 'z'), "\"" + std::string(32, 'z') + "\""},
                        ShownToken{std::string(33, 'z'), "\"" + std::string(32, 'z') + "\"..."},
                        ShownToken{"+" + std::string(40, 'y'),
                                   "\"+" + std::string(31, 'y') + "\"..."},
                        // The limit counts input bytes, so it may fall inside a character.
                        ShownToken{std::string(31, 'a') + "\xc3\xa9",
                                   "\"" + std::string(31, 'a') + "\\xc3\"..."},
                        ShownToken{std::string(4, '\x1b'), R"("\x1b\x1b\x1b\x1b")"})));
