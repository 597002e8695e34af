// Console behaviour shared by the programs, each with its own code for it: what every program
// does when standard output is full or closed, or standard input cannot be read, and how the
// programs that read numbers show a bad token.
#include "console.hpp"
#include "platform.hpp"
#include "process.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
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

namespace {

// A runner may give the program a standard stream of its own where the test closed it: node
// opens /dev/null on a closed descriptor 0, 1 or 2 as it starts.
std::string whyNoClosedStream() {
    return programRunner().empty()
               ? ""
               : "the programs run under " + programRunner() + ", which reopens closed streams";
}

} // namespace

TEST_P(WriteFailure, ClosedOutputIsReported) {
    if (const std::string why = whyNoClosedStream(); !why.empty()) {
        GTEST_SKIP() << why;
    }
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
    if (const std::string why = whyNoClosedStream(); !why.empty()) {
        GTEST_SKIP() << why;
    }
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

// A non-blocking input that has nothing yet fails the read with EAGAIN; the programs report
// it as any other failed read, as coreutils' programs do, rather than wait.
TEST_P(ReadFailure, NonBlockingInputWithNothingYetIsReported) {
    if (!posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    if (!programRunner().empty()) {
        GTEST_SKIP() << "the programs run under " << programRunner()
                     << ", which waits for input on a non-blocking stream";
    }
    const ReadingProgram &c = GetParam();
    Process process(pathOf(c.program), {}, {.nonBlockingInput = true});
    // The input stays open and empty until the program has ended.
    if (!process.awaitEnd(std::chrono::seconds(10))) {
        process.kill();
        FAIL() << c.program << " still waits 10 s after it started";
    }
    const ProcessResult result = process.finish();
    EXPECT_EQ(c.outputBeforeReading, result.out);
    EXPECT_EQ(c.program + ": cannot read standard input: Resource temporarily unavailable\n",
              result.err);
    EXPECT_EQ(1, result.status);
}

// node makes a stream that has nothing yet, or no room yet, wait in the build's own streams
// (web/browser/streams.js): the input that comes later is read, and output that fills the pipe
// waits for its reader, so the run is the normal one. Natively the read or write fails instead,
// as above.
TEST(NonBlockingStreamsUnderARunner, AreWaitedFor) {
    if (!posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    if (programRunner().empty()) {
        GTEST_SKIP() << "only a runner waits on a non-blocking stream";
    }
    {
        // The prompt shows that the program waits for the key, which comes 5 s later.
        const std::string prompt = "Enter the element you want to search:";
        Process process(pathOf("last-occur"), {}, {.nonBlockingInput = true});
        process.write("2 1 2\n");
        EXPECT_EQ(prompt, process.awaitOutput(prompt.size(), std::chrono::seconds(30)));
        std::this_thread::sleep_for(std::chrono::seconds(5));
        EXPECT_FALSE(process.outputClosed());
        const ProcessResult result = process.finish("2\n");
        EXPECT_EQ(prompt + "1", result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.status);
    }
    {
        // Far more than a pipe holds, and nobody reads it for half a second.
        const std::string line(1 << 20, 'n');
        const std::string input = testing::TempDir() + "non-blocking-output-line";
        std::ofstream(input, std::ios::binary) << line << '\n';
        Process process(pathOf("name-echo"), {}, {.input = input, .nonBlockingOutput = true});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const ProcessResult result = process.finish();
        std::remove(input.c_str());
        EXPECT_EQ("Enter your nameEnter your name is ", result.out.substr(0, 34));
        EXPECT_EQ(34 + line.size(), result.out.size());
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.status);
    }
}

namespace {

// A program that reads from a terminal, what to type before it waits for the read that the
// hang-up fails, and what it writes before that read.
struct TerminalRead {
    std::string program;
    std::string typed;
    std::string written;
};

void PrintTo(const TerminalRead &c, std::ostream *os) {
    *os << c.program;
}

const TerminalRead terminalReads[] = {
    {"rem-dups", "3 1 2\n", ""},
    {"last-occur", "2 1 2\n", "Enter the element you want to search:"},
    {"factorial-digits", "2 5\n", "3\n"},
    {"name-echo", "", "Enter your name"},
};

const Terminal terminalModes[] = {Terminal::input, Terminal::inputAndOutput, Terminal::all};

std::string nameOf(Terminal mode) {
    return mode == Terminal::input            ? "InputOnly"
           : mode == Terminal::inputAndOutput ? "InputAndOutput"
                                              : "AllThree";
}

std::string terminalModeName(const testing::TestParamInfo<std::tuple<TerminalRead, Terminal>> &p) {
    const auto &[read, mode] = p.param;
    std::string name = read.program + "_" + nameOf(mode);
    for (char &c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

class TerminalHangUp : public testing::TestWithParam<std::tuple<TerminalRead, Terminal>> {};

} // namespace

// A terminal that hangs up while the program waits for input, as when its window is closed:
// the read fails with EIO, and the run ends with the one line and status 1, under a runner too
// (node, left alone, aborts as it exits when it cannot restore a terminal's settings). When
// standard error is the terminal too, the line is lost with it, and only the status tells. A
// hang-up that comes before the read is an end of input instead, so the test tries again,
// waiting longer each time, until the read was waiting.
TEST_P(TerminalHangUp, EndsWithTheReadLine) {
    if (!posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    const auto &[c, mode] = GetParam();
    const std::string readLine = c.program + ": cannot read standard input: ";
    int readErrors = 0;
    for (int attempt = 1; attempt <= 8 && readErrors == 0; ++attempt) {
        Process process(pathOf(c.program), {}, {.terminal = mode});
        process.type(c.typed);
        process.awaitOutput(c.written.size(), std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(150 * attempt));
        process.hangUp();
        const ProcessResult result = process.finish();
        // Never a crash of the runner, whatever the timing.
        EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status << result.err;
        const bool errorSeen = result.err.starts_with(readLine);
        if (mode == Terminal::all ? result.status != 1 : !errorSeen) {
            continue;
        }
        ++readErrors;
        EXPECT_EQ(c.written, result.out);
        if (mode == Terminal::all) {
            EXPECT_EQ("", result.err);
        } else {
            EXPECT_TRUE(result.err == readLine + "Input/output error\n" ||
                        result.err == readLine + "I/O error\n")
                << result.err;
        }
        EXPECT_EQ(1, result.status);
    }
    EXPECT_EQ(1, readErrors) << "the read never waited when the terminal hung up";
}

INSTANTIATE_TEST_SUITE_P(Programs, TerminalHangUp,
                         testing::Combine(testing::ValuesIn(terminalReads),
                                          testing::ValuesIn(terminalModes)),
                         terminalModeName);

namespace {

// A bad token and how the diagnostic shows it.
struct ShownToken {
    std::string token;
    std::string shown;
};

// The start of the token, and its length where it goes on, so that tokens which start alike
// still give tests of different names.
void PrintTo(const ShownToken &c, std::ostream *os) {
    constexpr std::size_t shown = 12;
    *os << testing::PrintToString(c.token.substr(0, shown));
    if (c.token.size() > shown) {
        *os << "... (" << c.token.size() << " bytes)";
    }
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

namespace {

// A valid input: the bytes a program needs to give its normal outcome, up to and with the blank
// or newline that ends the last number or the line, and bytes after them that it ignores.
struct CutInput {
    std::string program;
    std::string needed;
    std::string ignored;
};

void PrintTo(const CutInput &c, std::ostream *os) {
    *os << c.program << " " << testing::PrintToString(c.needed);
}

class ReadErrorAtEveryCut : public testing::TestWithParam<CutInput> {};

} // namespace

// The input cut at each byte and followed by a read error. Once the program has all it needs it
// gives its normal outcome; before that, a number or a line cut short by the error must not be
// taken as whole: what was written is a prefix of the normal output, and the one read line ends
// the run.
TEST_P(ReadErrorAtEveryCut, IsReportedUnlessAllNeededWasRead) {
    if (!posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    const CutInput &c = GetParam();
    const std::string input = c.needed + c.ignored;
    const ProcessResult normal = runProcess(pathOf(c.program), input);
    ASSERT_EQ(0, normal.status) << normal.err;
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const ProcessResult result =
            runProcess(pathOf(c.program), "", {}, {.inputBeforeError = input.substr(0, cut)});
        if (cut >= c.needed.size()) {
            EXPECT_EQ(normal.out, result.out);
            EXPECT_EQ("", result.err);
            EXPECT_EQ(0, result.status);
        } else {
            EXPECT_TRUE(normal.out.starts_with(result.out)) << testing::PrintToString(result.out);
            EXPECT_EQ(c.program + ": cannot read standard input: " + readErrorReason + "\n",
                      result.err);
            EXPECT_EQ(1, result.status);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ReadErrorAtEveryCut,
                         testing::Values(CutInput{"rem-dups", "3 1 214 214 ", ""},
                                         CutInput{"rem-dups", "2\n-7\t+80\n", "99 trailing"},
                                         CutInput{"rem-dups", "0 ", "5"},
                                         CutInput{"last-occur", "3 10 20 30\n20\n", ""},
                                         CutInput{"last-occur", "1 -5 -5 ", "7"},
                                         CutInput{"factorial-digits", "3 1 5 10\n", ""},
                                         CutInput{"factorial-digits", "2 1000 -3 ", "x"},
                                         CutInput{"name-echo", "Ada Lovelace\n", "second line"},
                                         CutInput{"name-echo", "\n", "x"}));

// The first piece of the line ending in the error still comes after "Enter your name is ", so
// the bytes read before the error are echoed as the start of the name.
TEST(NameEchoReadError, EchoesWhatCameBeforeTheError) {
    if (!posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    const std::string line = " Ada\tLovelace ";
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const ProcessResult result =
            runProcess(pathOf("name-echo"), "", {}, {.inputBeforeError = line.substr(0, cut)});
        const std::string echo = cut == 0 ? "" : "Enter your name is " + line.substr(0, cut);
        EXPECT_EQ("Enter your name" + echo, result.out);
        EXPECT_EQ("name-echo: cannot read standard input: " + readErrorReason + "\n", result.err);
        EXPECT_EQ(1, result.status);
    }
}

namespace {

// A run whose input fails after `input` and whose output cannot be written, and the failure it
// meets first, which is the one reported.
struct BothFail {
    std::string program;
    std::string input;
    std::string line;
};

void PrintTo(const BothFail &c, std::ostream *os) {
    *os << c.program << " " << testing::PrintToString(c.input);
}

class ReadAndWriteFailure : public testing::TestWithParam<BothFail> {};

} // namespace

TEST_P(ReadAndWriteFailure, GiveOneLine) {
    if (!posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    const BothFail &c = GetParam();
    Redirections both = unwritableOutput.redirections;
    both.inputBeforeError = c.input;
    const ProcessResult result = runProcess(pathOf(c.program), "", {}, both);
    EXPECT_EQ(c.program + ": " + c.line + "\n", result.err);
    EXPECT_EQ(1, result.status);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ReadAndWriteFailure,
    testing::Values(
        // rem-dups writes nothing before it has read everything.
        BothFail{"rem-dups", "2 1 ", "cannot read standard input: " + readErrorReason},
        // The others write before the read that fails: the prompt, or the first answer.
        BothFail{"last-occur", "1 5 ", "cannot write standard output: " + unwritableOutput.reason},
        BothFail{"factorial-digits", "2 5 ",
                 "cannot write standard output: " + unwritableOutput.reason},
        BothFail{"name-echo", "Ada", "cannot write standard output: " + unwritableOutput.reason}));

// name-echo checks its output before every read, so a reader that goes away in the middle of an
// endless line ends the run with the write line instead of a read that never stops. SIGPIPE is
// ignored in the tests, and a child inherits that; with its default action the program would end
// silently from the signal, as tools in a pipeline do.
TEST(WriteFailureAfterPrompt, NameEchoStopsWhenItsReaderGoes) {
    if (!posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    Process process(pathOf("name-echo"), {}, {.input = "/dev/zero"});
    const std::string seen = process.awaitOutput(20, std::chrono::seconds(10));
    ASSERT_GE(seen.size(), 20U);
    process.closeOutput();
    if (!process.awaitEnd(std::chrono::seconds(10))) {
        process.kill();
        FAIL() << "name-echo still runs 10 s after its reader went away";
    }
    const ProcessResult result = process.finish();
    EXPECT_EQ("name-echo: cannot write standard output: Broken pipe\n", result.err);
    EXPECT_EQ(1, result.status);
    const std::string start = "Enter your nameEnter your name is ";
    EXPECT_EQ(start, seen.substr(0, start.size()));
}

namespace {

// name-echo's output going to a file that takes only `limit` bytes, after the prompt fits: the
// input comes whole, or cut by a read error, and the write error, met first, is the one line.
struct PartWritten {
    std::string label;
    std::string line;
    bool readErrorAfter;
    long limit;
    std::string err;
    int status;
};

void PrintTo(const PartWritten &c, std::ostream *os) {
    *os << c.label;
}

class NameEchoOutputFills : public testing::TestWithParam<PartWritten> {};

} // namespace

TEST_P(NameEchoOutputFills, AtTheLastFlush) {
    if (!posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    const PartWritten &c = GetParam();
    Redirections redirections{.outputFileLimit = c.limit};
    std::string input = c.line;
    if (c.readErrorAfter) {
        redirections.inputBeforeError = c.line;
        input.clear();
    }
    const ProcessResult result = runProcess(pathOf("name-echo"), input, {}, redirections);
    const std::string whole = "Enter your nameEnter your name is " + c.line.substr(0, 991);
    EXPECT_EQ(whole.substr(0, static_cast<std::size_t>(c.limit)), result.out);
    EXPECT_EQ(c.err, result.err);
    EXPECT_EQ(c.status, result.status);
}

// The prompt and the echo of 991 bytes take 1025 bytes.
INSTANTIATE_TEST_SUITE_P(
    Limits, NameEchoOutputFills,
    testing::Values(PartWritten{"fits", std::string(991, '0') + "\n", false, 1025, "", 0},
                    PartWritten{"fillsAtTheEcho", std::string(991, '0') + "\n", false, 1024,
                                "name-echo: cannot write standard output: File too large\n", 1},
                    PartWritten{"fillsAtTheEchoBeforeAReadError", std::string(991, '0'), true, 1024,
                                "name-echo: cannot write standard output: File too large\n", 1},
                    PartWritten{"fitsBeforeAReadError", std::string(991, '0'), true, 1025,
                                "name-echo: cannot read standard input: " + readErrorReason + "\n",
                                1}),
    [](const testing::TestParamInfo<PartWritten> &run) { return run.param.label; });

namespace {

// A run of each program that ends normally, for the start-up tests under a runner.
struct NormalRun {
    std::string program;
    std::string input;
    std::string out;
};

const NormalRun everyProgram[] = {
    {"rem-dups", "3 1 2 2", "21 2 2 "},
    {"last-occur", "3 1 2 2 2", "Enter the element you want to search:2"},
    {"left-rotate", "", "45 56 43 67 90 12 24 23 "},
    {"max-even-odd", "", "3"},
    {"factorial-digits", "1 5", "3\n"},
    {"vector-grid", "", "10 10 10 10 10 10 "},
    {"name-echo", "Ada\n", "Enter your nameEnter your name is Ada"},
    {"string-walk", "", "quorvelantics"},
};

std::string whyNotUnderNode() {
    if (!posixOnly.empty()) {
        return posixOnly;
    }
    if (programRunner().find("node") == std::string::npos) {
        return "the programs do not run under node";
    }
    return "";
}

} // namespace

// Under node, a WebAssembly program's memory is set aside with guard regions of several GiB. So
// in an address space of 4 GiB node itself starts, but the program cannot get its memory: it
// ends as the native programs do when memory runs out, with the one memory line and status 1,
// not with node's report of the error, which quotes the whole program.
TEST(StartUpUnderARunner, MemoryThatCannotBeHadGivesTheMemoryLine) {
    if (const std::string why = whyNotUnderNode(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const NormalRun &c : everyProgram) {
        SCOPED_TRACE(c.program);
        const ProcessResult result =
            runProcess(pathOf(c.program), c.input, {}, {.addressSpaceKb = 4L << 20});
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.program + ": not enough memory\n", result.err);
        EXPECT_EQ(1, result.status);
    }
}

// Without its trap handler, node sets aside no guard regions, and the programs run in 2 GiB.
TEST(StartUpUnderARunner, WithoutTheTrapHandlerTwoGibSuffice) {
    if (const std::string why = whyNotUnderNode(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const NormalRun &c : everyProgram) {
        SCOPED_TRACE(c.program);
        const ProcessResult result = runProcess(
            programRunner(), c.input, {"--disable-wasm-trap-handler", otherBuildOf(c.program)},
            {.addressSpaceKb = 2L << 20});
        EXPECT_EQ(c.out, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.status);
    }
}
