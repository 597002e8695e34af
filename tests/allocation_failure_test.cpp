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
};

void PrintTo(const MemoryCase &c, std::ostream *os) {
    *os << c.program << " " << c.label;
}

ProcessResult runFailing(const MemoryCase &c, const std::vector<std::string> &args) {
    return runProcess(std::string(PROGRAM_DIR) + "/" + c.program + "-failing-allocation", c.input,
                      args, c.failing != nullptr ? c.failing->redirections : Redirections{});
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

bool isMemoryLine(const std::string &program, const std::string &err) {
    const std::string line = program + ": not enough memory";
    if (err == asWritten(line + "\n")) {
        return true;
    }
    // The array's own refusal names the count it could not hold.
    const std::string forValues = line + " for ";
    return err.starts_with(forValues) && err.ends_with(asWritten(" values\n"));
}

using Mode = std::string;

class AllocationFailure : public testing::TestWithParam<std::tuple<MemoryCase, Mode>> {};

} // namespace

TEST_P(AllocationFailure, GivesTheNormalOutcomeOrTheMemoryLine) {
    const auto &[c, mode] = GetParam();
    const long made = allocationsMade(c);
    if (made == 0) {
        GTEST_SKIP() << "this run allocates nothing with this standard library";
    }
    for (long k = 1; k <= made; ++k) {
        SCOPED_TRACE(mode + " " + std::to_string(k) + " of " + std::to_string(made));
        const ProcessResult result = runFailing(c, {mode, std::to_string(k)});
        if (result.status == 1 && isMemoryLine(c.program, result.err)) {
            // What was written before memory ran out stays, and nothing after it.
            EXPECT_TRUE(asWritten(c.out).starts_with(result.out))
                << testing::PrintToString(result.out);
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
const MemoryCase memoryCases[] = {
    {"rem-dups", "valid", "4 1 1 2 3", nullptr, "31 2 3 3 ", "", 0},
    {"rem-dups", "bad", "2 1 \x1b[31m", nullptr, "",
     "rem-dups: expected value 2 of 2, found \"\\x1b[31m\"\n", 1},
    {"last-occur", "valid", "3 1 2 2 2", nullptr, "Enter the element you want to search:2", "", 0},
    {"last-occur", "bad", "2 1 2 k" + std::string(40, 'y'), nullptr,
     "Enter the element you want to search:",
     "last-occur: expected the key, found \"k" + std::string(31, 'y') + "\"...\n", 1},
    {"factorial-digits", "valid", "2 5 1000", nullptr, "3\n2568\n", "", 0},
    {"factorial-digits", "bad", "2 5 -" + std::string(40, 'x'), nullptr, "3\n",
     "factorial-digits: expected n for case 2 of 2, found \"-" + std::string(31, 'x') + "\"...\n",
     1},
    {"name-echo", "valid", std::string(200000, 'n') + "\n", nullptr,
     "Enter your nameEnter your name is " + std::string(200000, 'n'), "", 0},
    {"name-echo", "unreadable", "", &unreadableInput, "Enter your name",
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
