// factorial-digits: digitsInFactorial and its two paths against exact big-integer counts for
// every small n and against tables of known counts over the whole int range, the fast path's
// count-or-decline step on synthetic sums, the edge rules for n below 2, and the program's console
// behaviour.
#include "console.hpp"
#include "console_model.hpp"
#include "factorial_digits.hpp"
#include "factorial_known_counts.hpp"
#include "process.hpp"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct DigitsCase {
    int n;
    long long digits;
};

const DigitsCase sampleCounts[] = {
#include "factorial_sample_counts.inc"
};

struct LogValue {
    int n;
    double hi;
    double lo;
};

const LogValue logValues[] = {
#include "factorial_log_values.inc"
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

// 60366372 digits and more: the first n at which the fast sum declines, and two more, so that
// digitsInFactorial must take its answer from the fallback.
const DigitsCase fastSumDeclines[] = {
    {9242360, 60366372}, {10430011, 68671096}, {12861320, 85849200}};

INSTANTIATE_TEST_SUITE_P(FastSumDeclines, FactorialDigitsCases, testing::ValuesIn(fastSumDeclines));

TEST(FactorialDigitsOperation, FastSumDeclinesWhereTheFallbackIsNeeded) {
    for (const DigitsCase &c : fastSumDeclines) {
        EXPECT_EQ(0, digitsByFastSum(c.n)) << "n = " << c.n;
    }
}

// The fast sum may decline, but must never be wrong; the fallback must always be right.
TEST(FactorialDigitsOperation, EverySmallNMatchesTheExactFactorial) {
    constexpr int limit = 5000;
    const std::vector<std::uint64_t> exact = model::smallFactorialDigits(limit);
    for (int n = 2; n <= limit; ++n) {
        const auto digits = static_cast<long long>(exact[static_cast<std::size_t>(n)]);
        ASSERT_EQ(digits, digitsInFactorial(n)) << "n = " << n;
        ASSERT_EQ(digits, digitsByStirling(n)) << "n = " << n;
        const long long fast = digitsByFastSum(n);
        ASSERT_TRUE(fast == 0 || fast == digits) << "n = " << n << ", fast sum gave " << fast;
    }
}

TEST(FactorialDigitsFallback, KnownCountsOverTheWholeRange) {
    for (const KnownCount &c : knownCounts) {
        EXPECT_EQ(c.digits, digitsByStirling(c.n)) << "n = " << c.n;
    }
}

// A seeded sample over the whole range, and the 300 n whose log10 n! lies closest to a whole
// number, all measured with 50-digit arithmetic.
TEST(FactorialDigitsFallback, SampledCountsOverTheWholeRange) {
    for (const DigitsCase &c : sampleCounts) {
        EXPECT_EQ(c.digits, digitsByStirling(c.n)) << "n = " << c.n;
    }
}

// The fallback's error bound itself, which the digit counts alone cannot show: a wrong series
// coefficient moves log10 n! by far less than the distance to the next whole number.
TEST(FactorialDigitsFallback, Log10FactorialIsWithinItsBound) {
    for (const LogValue &expected : logValues) {
        const DoubleDouble actual = log10Factorial(expected.n);
        // The high parts are close, so their difference is exact.
        const double error = (actual.hi - expected.hi) + (actual.lo - expected.lo);
        EXPECT_LT(std::fabs(error), 1e-17) << "n = " << expected.n;
    }
}

namespace {

// A compensated sum handed to the count-or-decline step, and the count it must give, or 0 for a
// decline.
struct LogSumCase {
    int n;
    LogSum total;
    long long digits;
};

void PrintTo(const LogSumCase &c, std::ostream *os) {
    *os << "n = " << c.n << ", " << c.total.sum << " + " << c.total.compensation << ", largest "
        << c.total.largestCompensation;
}

class FactorialDigitsLogSum : public testing::TestWithParam<LogSumCase> {};

} // namespace

TEST_P(FactorialDigitsLogSum, CountsOrDeclines) {
    const LogSumCase &c = GetParam();
    EXPECT_EQ(c.digits, digitsFromLogSum(c.n, c.total));
}

// Far from a whole number the floor is taken of the sum and its compensation together, which
// may carry into the whole part either way.
INSTANTIATE_TEST_SUITE_P(Decides, FactorialDigitsLogSum,
                         testing::Values(LogSumCase{1000, {2567.5, 0.0, 0.0}, 2568},
                                         LogSumCase{1000, {2567.75, 0.5, 0.5}, 2569},
                                         LogSumCase{1000, {2567.25, -0.5, 0.5}, 2567},
                                         LogSumCase{
                                             INT_MAX, {19107526488.5, 0.0, 0.0}, 19107526489}));

// The error bound is n * (2^-47 + M * 2^-53) + 1e-11 for a largest compensation M: with M small,
// 1.7e-11 at n = 1000 and 1.53e-5 at INT_MAX. A sum just inside it, on either side of a whole
// number or on one, must decline; one just outside decides. At INT_MAX a largest compensation of
// 0.5 widens it by 1.2e-7, which turns the last two rows' decisions into declines.
INSTANTIATE_TEST_SUITE_P(
    Bound, FactorialDigitsLogSum,
    testing::Values(LogSumCase{1000, {2567.0, 0.0, 0.0}, 0},
                    LogSumCase{1000, {2567.0, 1.2e-11, 1.2e-11}, 0},
                    LogSumCase{1000, {2567.0, -1.2e-11, 1.2e-11}, 0},
                    LogSumCase{1000, {2567.0, 2.5e-11, 2.5e-11}, 2568},
                    LogSumCase{1000, {2567.0, -2.5e-11, 2.5e-11}, 2567},
                    LogSumCase{INT_MAX, {19107526488.0, 0.0, 0.0}, 0},
                    LogSumCase{INT_MAX, {19107526488.0, 1.2e-5, 1.2e-5}, 0},
                    LogSumCase{INT_MAX, {19107526488.0, -1.2e-5, 1.2e-5}, 0},
                    LogSumCase{INT_MAX, {19107526488.0, 2e-5, 2e-5}, 19107526489},
                    LogSumCase{INT_MAX, {19107526488.0, -2e-5, 2e-5}, 19107526488},
                    LogSumCase{INT_MAX, {19107526488.0, 1.53e-5, 1.53e-5}, 19107526489},
                    LogSumCase{INT_MAX, {19107526488.0, -1.53e-5, 1.53e-5}, 19107526488},
                    LogSumCase{INT_MAX, {19107526488.0, 1.53e-5, 0.5}, 0},
                    LogSumCase{INT_MAX, {19107526488.0, -1.53e-5, 0.5}, 0}));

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
                                         ConsoleCase{"3 9242360 10430011 12861320",
                                                     "60366372\n68671096\n85849200\n", "", 0},
                                         ConsoleCase{"0", "", "", 0},
                                         ConsoleCase{"0 not read", "", "", 0}));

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

// Both limits of int, where the number of cases and n are read.
INSTANTIATE_TEST_SUITE_P(
    Bound, FactorialDigitsConsole,
    testing::Values(
        ConsoleCase{"2147483647 5", "3\n",
                    errorPrefix + "expected n for case 2 of 2147483647, found end of input\n", 1},
        ConsoleCase{"2147483648 5", "",
                    errorPrefix +
                        "expected the number of cases, found a number outside the int range\n",
                    1},
        ConsoleCase{"-2147483648 5", "",
                    errorPrefix + "the number of cases must not be negative, found -2147483648\n",
                    1},
        ConsoleCase{
            "2 -2147483648 -2147483649", "0\n",
            errorPrefix + "expected n for case 2 of 2, found a number outside the int range\n", 1},
        ConsoleCase{"2 5 2147483648", "3\n",
                    errorPrefix +
                        "expected n for case 2 of 2, found a number outside the int range\n",
                    1}));

TEST(FactorialDigitsConsoleTiming, EachAnswerArrivesBeforeTheNextCaseIsSent) {
    Process process(PROGRAM_PATH);
    process.write("2\n5\n");
    EXPECT_EQ(asWritten("3\n"),
              process.awaitOutput(asWritten("3\n").size(), std::chrono::seconds(10)));
    const ProcessResult result = process.finish("10\n");
    EXPECT_EQ(asWritten("3\n7\n"), result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0, result.status);
}
