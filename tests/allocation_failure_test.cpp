// Running out of memory: every program, built with allocations that fail on request (see
// failing_allocation.cpp), is run with each allocation it makes failing in turn, alone and with
// every later one too. Each run must either give the normal outcome or stop with the one memory
// line and exit status 1, never abort.
#include "console.hpp"
#include "platform.hpp"
#include "process.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>

namespace {

struct MemoryCase {
    std::string program;
    std::string label;
    std::string input;
    // How the run fails for a reason of the system's, if it does; err then ends before the
    // reason.
    const Failing *failing = nullptr;
    // The outcome when every allocation succeeds.
    std::string out;
    std::string err;
    int status = 0;
    // The line that refuses the array, for a program that reads a count of values.
    std::string arrayLine{};
};

void PrintTo(const MemoryCase &c, std::ostream *os) {
    *os << c.program << " " << c.label;
}

ProcessResult runFailing(const MemoryCase &c, const std::vector<std::string> &args) {
    return runProcess(std::string(FAILING_PROGRAM_DIR) + "/" + c.program + "-failing-allocation",
                      c.input, args,
                      c.failing != nullptr ? c.failing->redirections : Redirections{});
}

void expectNormalOutcome(const MemoryCase &c, const ProcessResult &result, const std::string &err) {
    EXPECT_EQ(asWritten(c.out), result.out);
    if (c.failing != nullptr) {
        expectReasonLine(c.err, c.failing->reason, err);
    } else {
        EXPECT_EQ(asWritten(c.err), err);
    }
    EXPECT_EQ(c.status, result.status);
}

// How many allocations the run makes when none fails, from the line the counting run adds.
long allocationsMade(const MemoryCase &c) {
    const ProcessResult result = runFailing(c, {"count"});
    const std::string marker = "allocations: ";
    const std::size_t at = result.err.rfind(marker);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no allocation count in " << testing::PrintToString(result.err);
        return 0;
    }
    expectNormalOutcome(c, result, result.err.substr(0, at));
    return std::stol(result.err.substr(at + marker.size()));
}

// The fixed memory line, or the array's own refusal, which names the count it could not hold.
bool isMemoryLine(const std::string &program, const std::string &arrayLine,
                  const std::string &err) {
    return err == asWritten(program + ": not enough memory\n") ||
           (!arrayLine.empty() && err == asWritten(arrayLine + "\n"));
}

using Mode = std::string;

class AllocationFailure : public testing::TestWithParam<std::tuple<MemoryCase, Mode>> {};

} // namespace

TEST_P(AllocationFailure, GivesTheNormalOutcomeOrTheMemoryLine) {
    const auto &[c, mode] = GetParam();
    if (c.failing != nullptr && c.failing->redirections.inputBeforeError && !posixOnly.empty()) {
        GTEST_SKIP() << posixOnly;
    }
    const long made = allocationsMade(c);
    if (made == 0) {
        GTEST_SKIP() << "this run allocates nothing with this standard library";
    }
    for (long k = 1; k <= made; ++k) {
        SCOPED_TRACE(mode + " " + std::to_string(k) + " of " + std::to_string(made));
        const ProcessResult result = runFailing(c, {mode, std::to_string(k)});
        if (result.status == 1 && isMemoryLine(c.program, c.arrayLine, result.err)) {
            // Exactly what the program wrote is out, none of it lost in a buffer: the same run
            // with nothing lost shows what that is.
            const ProcessResult kept = runFailing(c, {mode, std::to_string(k), "keep"});
            EXPECT_EQ(kept.err, result.err);
            EXPECT_EQ(kept.out, result.out);
        } else {
            expectNormalOutcome(c, result, result.err);
        }
    }
}

namespace {

// For each program a valid run and a failing one; a long bad token is quoted in a string that
// does not fit inside the string object itself, so it allocates with any standard library.
// left-rotate, max-even-odd and string-walk allocate nothing on a valid run, so they only fail, on
// output that cannot be written, whose reason is a string built at run time.
const Failing resetAfterAda{{.inputBeforeError = "Ada"}, readErrorReason};

const MemoryCase memoryCases[] = {
    {"rem-dups", "valid", "4 1 1 2 3", nullptr, "31 2 3 3 ", "", 0,
     "rem-dups: not enough memory for 4 values"},
    {"rem-dups", "one", "1 5", nullptr, "15 ", "", 0, "rem-dups: not enough memory for 1 value"},
    {"rem-dups", "zero", "0", nullptr, "0", "", 0, "rem-dups: not enough memory for 0 values"},
    {"rem-dups", "bad", "2 1 \x1b[31m", nullptr, "",
     "rem-dups: expected value 2 of 2, found \"\\x1b[31m\"\n", 1,
     "rem-dups: not enough memory for 2 values"},
    // Reporting a read error can allocate too: the library's own report of it, and the reason.
    {"rem-dups", "unreadable", "", &unreadableInput, "", "rem-dups: cannot read standard input", 1},
    {"last-occur", "valid", "3 1 2 2 2", nullptr, "Enter the element you want to search:2", "", 0,
     "last-occur: not enough memory for 3 values"},
    {"last-occur", "one", "1 5 5", nullptr, "Enter the element you want to search:0", "", 0,
     "last-occur: not enough memory for 1 value"},
    {"last-occur", "zero", "0 5", nullptr, "Enter the element you want to search:-1", "", 0,
     "last-occur: not enough memory for 0 values"},
    {"last-occur", "bad", "2 1 2 k" + std::string(40, 'y'), nullptr,
     "Enter the element you want to search:",
     "last-occur: expected the key, found \"k" + std::string(31, 'y') + "\"...\n", 1,
     "last-occur: not enough memory for 2 values"},
    {"last-occur", "unreadable", "", &unreadableInput, "", "last-occur: cannot read standard input",
     1},
    {"factorial-digits", "valid", "2 5 1000", nullptr, "3\n2568\n", "", 0},
    {"factorial-digits", "bad", "2 5 -" + std::string(40, 'x'), nullptr, "3\n",
     "factorial-digits: expected n for case 2 of 2, found \"-" + std::string(31, 'x') + "\"...\n",
     1},
    {"factorial-digits", "unreadable", "", &unreadableInput, "",
     "factorial-digits: cannot read standard input", 1},
    {"name-echo", "valid", std::string(200000, 'n') + "\n", nullptr,
     "Enter your nameEnter your name is " + std::string(200000, 'n'), "", 0},
    {"name-echo", "unreadable", "", &unreadableInput, "Enter your name",
     "name-echo: cannot read standard input", 1},
    // The echo of what came before the error is still in the buffer when the line that reports
    // the error is built.
    {"name-echo", "cut-short", "", &resetAfterAda, "Enter your nameEnter your name is Ada",
     "name-echo: cannot read standard input", 1},
    {"left-rotate", "unwritable", "", &unwritableOutput, "",
     "left-rotate: cannot write standard output", 1},
    {"max-even-odd", "unwritable", "", &unwritableOutput, "",
     "max-even-odd: cannot write standard output", 1},
    {"vector-grid", "valid", "", nullptr, "10 10 10 10 10 10 ", "", 0},
    {"vector-grid", "unwritable", "", &unwritableOutput, "",
     "vector-grid: cannot write standard output", 1},
    {"string-walk", "unwritable", "", &unwritableOutput, "",
     "string-walk: cannot write standard output", 1},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Programs, AllocationFailure,
                         testing::Combine(testing::ValuesIn(memoryCases),
                                          testing::Values(Mode("once"), Mode("from"))));

namespace {

// Why a child's address space cannot be limited here in a way that says something about the
// program itself; empty where it can.
std::string whyNoAddressLimit() {
    if (!posixOnly.empty()) {
        return posixOnly;
    }
    if (!residentSizeIsMeaningful) {
        return "AddressSanitizer reserves terabytes of address space for itself";
    }
    if (programsRunUnderEmulator()) {
        return "the emulator's own address space would count against the limit";
    }
    if (!programRunner().empty()) {
        return "the programs run under " + programRunner() +
               ", whose own address space would count against the limit";
    }
    return "";
}

#if defined(__GLIBCXX__)
constexpr bool streamsAllocateAtStart = true;
#else
constexpr bool streamsAllocateAtStart = false;
#endif

struct StartUpCase {
    std::string program;
    std::string input;
    std::string out; // the normal output
    // The line that refuses the array, for a program that reads a count of values.
    std::string arrayLine{};
};

void PrintTo(const StartUpCase &c, std::ostream *os) {
    *os << c.program;
}

class StartUpMemory : public testing::TestWithParam<StartUpCase> {};

} // namespace

// With its address space limited, a program either cannot be loaded at all (status 127, before
// any of its code runs), or runs normally, or stops with the memory line. Between the two, at
// limits a few pages wide, libstdc++ cannot set aside the memory it throws std::bad_alloc with;
// the scan steps over them one page at a time, from the smallest limit at which the program is
// loaded up to where it runs normally.
TEST_P(StartUpMemory, EveryLimitGivesTheNormalOutcomeOrTheMemoryLine) {
    if (const std::string why = whyNoAddressLimit(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const StartUpCase &c = GetParam();
    const auto runWithin = [&](long kb) {
        return runProcess(std::string(PROGRAM_DIR) + "/" + c.program, c.input, {},
                          {.addressSpaceKb = kb});
    };
    const auto isNormal = [&](const ProcessResult &r) { return r.status == 0 && r.out == c.out; };
    // Coarse steps up to the first limit at which the program runs normally.
    constexpr long coarseKb = 256;
    constexpr long topKb = 1 << 20;
    long normalKb = coarseKb;
    while (normalKb < topKb && !isNormal(runWithin(normalKb))) {
        normalKb += coarseKb;
    }
    ASSERT_LT(normalKb, topKb) << "no limit up to 1 GiB lets the program run";
    long loadedKb = normalKb;
    while (loadedKb > coarseKb && runWithin(loadedKb - coarseKb).status != 127) {
        loadedKb -= coarseKb;
    }
    int memoryLines = 0;
    for (long kb = loadedKb - coarseKb; kb <= normalKb; kb += 4) {
        SCOPED_TRACE(std::to_string(kb) + " KiB");
        const ProcessResult result = runWithin(kb);
        if (result.status == 127 || isNormal(result)) {
            continue;
        }
        const bool memoryLine =
            result.status == 1 && isMemoryLine(c.program, c.arrayLine, result.err);
        EXPECT_TRUE(memoryLine) << "status " << result.status << ", "
                                << testing::PrintToString(result.err);
        EXPECT_TRUE(c.out.starts_with(result.out)) << testing::PrintToString(result.out);
        memoryLines += memoryLine ? 1 : 0;
    }
    // libstdc++ allocates the buffers of the unsynchronised streams, so some limit lets the
    // program start and then fails it: the scan did reach the limits that matter.
    if (streamsAllocateAtStart) {
        EXPECT_GT(memoryLines, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartUpMemory,
    testing::Values(StartUpCase{"rem-dups", "3 1 2 2", "21 2 2 ",
                                "rem-dups: not enough memory for 3 values"},
                    StartUpCase{"last-occur", "3 1 2 2 2", "Enter the element you want to search:2",
                                "last-occur: not enough memory for 3 values"},
                    StartUpCase{"factorial-digits", "2 5 1000", "3\n2568\n"},
                    StartUpCase{"name-echo", "Ada\n", "Enter your nameEnter your name is Ada"},
                    StartUpCase{"vector-grid", "", "10 10 10 10 10 10 "}));

// A count whose array does not fit in the address space is refused with the count in the line,
// before any value is read; a limited address space makes this hold whether or not the system
// overcommits memory.
TEST(ArrayMemory, CountThatCannotBeHeldIsNamed) {
    if (const std::string why = whyNoAddressLimit(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const std::string program : {"rem-dups", "last-occur"}) {
        SCOPED_TRACE(program);
        const ProcessResult result =
            runProcess(std::string(PROGRAM_DIR) + "/" + program, "2000000000 1 2 3", {},
                       {.addressSpaceKb = 1 << 20});
        EXPECT_EQ("", result.out);
        EXPECT_EQ(program + ": not enough memory for 2000000000 values\n", result.err);
        EXPECT_EQ(1, result.status);
    }
}
