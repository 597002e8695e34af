// factorial-digits: digitsInFactorial against the console model's exact big-integer counts for
// every small n, the edge rules for n below 2, and the program's console behaviour.
#include "console.hpp"
#include "console_model.hpp"
#include "process.hpp"

#include <chrono>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

long long digitsInFactorial(int n);
long long digitsByFastSum(int n);
long long digitsByPreciseSum(int n);

namespace {

struct DigitsCase {
    int n;
    long long digits;
};

void PrintTo(const DigitsCase &c, std::ostream *os) {
    *os << "n = " << c.n;
}

class FactorialDigitsCases : public testing::TestWithParam<DigitsCase> {};

} // namespace

TEST_P(FactorialDigitsCases, CountsTheDigits) {
    EXPECT_EQ(GetParam().digits, digitsInFactorial(GetParam().n));
}

// 0! = 1 has one digit, and a negative n has no factorial and so no digits.
INSTANTIATE_TEST_SUITE_P(Zero, FactorialDigitsCases, testing::Values(DigitsCase{0, 1}));
INSTANTIATE_TEST_SUITE_P(Negative, FactorialDigitsCases,
                         testing::Values(DigitsCase{-1, 0}, DigitsCase{-2, 0},
                                         DigitsCase{INT_MIN, 0}));
INSTANTIATE_TEST_SUITE_P(Small, FactorialDigitsCases,
                         testing::Values(DigitsCase{1, 1}, DigitsCase{2, 1}, DigitsCase{3, 1},
                                         DigitsCase{4, 2}, DigitsCase{5, 3}, DigitsCase{10, 7},
                                         DigitsCase{20, 19}, DigitsCase{25, 26}));
// A plain double sum of log10 i first drifts to one digit too few at 3121515.
INSTANTIATE_TEST_SUITE_P(Drift, FactorialDigitsCases,
                         testing::Values(DigitsCase{3121514, 18916600},
                                         DigitsCase{3121515, 18916607},
                                         DigitsCase{3121516, 18916613}));

TEST(FactorialDigitsOperation, EverySmallNMatchesTheExactFactorial) {
    const std::vector<std::uint64_t> exact = model::smallFactorialDigits(4000);
    for (int n = 2; n <= 4000; ++n) {
        ASSERT_EQ(static_cast<long long>(exact[static_cast<std::size_t>(n)]), digitsInFactorial(n))
            << "n = " << n;
    }
}

// The fast sum may decline, but must never be wrong; the precise sum must always be right.
TEST(FactorialDigitsOperation, BothSumsAgreeWithTheExactFactorial) {
    const std::vector<std::uint64_t> exact = model::smallFactorialDigits(4000);
    for (int n = 2; n <= 4000; ++n) {
        const auto digits = static_cast<long long>(exact[static_cast<std::size_t>(n)]);
        const long long fast = digitsByFastSum(n);
        ASSERT_TRUE(fast == 0 || fast == digits) << "n = " << n;
        ASSERT_EQ(digits, digitsByPreciseSum(n)) << "n = " << n;
    }
}

namespace {

const std::string errorPrefix = "factorial-digits: ";

class FactorialDigitsConsole : public testing::TestWithParam<ConsoleCase> {};

} // namespace

TEST_P(FactorialDigitsConsole, WritesExactlyTheExpectedBytes) {
    expectExactRun(PROGRAM_PATH, GetParam());
}

INSTANTIATE_TEST_SUITE_P(ValidInput, FactorialDigitsConsole,
                         testing::Values(ConsoleCase{"3 1 5 10", "1\n3\n7\n", "", 0},
                                         ConsoleCase{"7\n0\n-1\n-2147483648\n2\n4\n20\n+25",
                                                     "1\n0\n0\n1\n2\n19\n26\n", "", 0},
                                         ConsoleCase{"1 3121515 and the rest", "18916607\n", "", 0},
                                         ConsoleCase{"0", "", "", 0},
                                         ConsoleCase{"0 not read", "", "", 0}));

// Counts past INT_MAX are written in full.
INSTANTIATE_TEST_SUITE_P(Bound, FactorialDigitsConsole,
                         testing::Values(ConsoleCase{"1 268609167", "2147483651\n", "", 0}));

INSTANTIATE_TEST_SUITE_P(
    BadInput, FactorialDigitsConsole,
    testing::Values(
        ConsoleCase{"", "", errorPrefix + "expected the number of cases, found end of input\n", 1},
        ConsoleCase{"many", "", errorPrefix + "expected the number of cases, found \"many\"\n", 1},
        ConsoleCase{"-2 5 5", "",
                    errorPrefix + "the number of cases must not be negative, found -2\n", 1},
        ConsoleCase{"3 1 5", "1\n3\n",
                    errorPrefix + "expected n for case 3 of 3, found end of input\n", 1},
        ConsoleCase{"2 4 x", "2\n", errorPrefix + "expected n for case 2 of 2, found \"x\"\n", 1},
        ConsoleCase{"1 3000000000", "",
                    errorPrefix +
                        "expected n for case 1 of 1, found a number outside the int range\n",
                    1}));

TEST(FactorialDigitsConsoleTiming, EachAnswerArrivesBeforeTheNextCaseIsSent) {
    Process process(PROGRAM_PATH);
    process.write("2\n5\n");
    EXPECT_EQ("3\n", process.awaitOutput(2, std::chrono::seconds(10)));
    const ProcessResult result = process.finish("10\n");
    EXPECT_EQ("3\n7\n", result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0, result.status);
}
