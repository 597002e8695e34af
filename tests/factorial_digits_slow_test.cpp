// The fast sum of factorial-digits over the whole int range, against known counts from
// arbitrary-precision arithmetic, including the n whose log10 n! lies closest to a whole number,
// and a console case past the int limit. Each case takes seconds.
#include "console.hpp"
#include "factorial_digits.hpp"
#include "factorial_known_counts.hpp"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {

class FactorialDigitsKnownCount : public testing::TestWithParam<KnownCount> {};

} // namespace

// digitsInFactorial takes the fast answer when it gives one and the fallback's otherwise; the
// quick tests check the fallback on every row, so one pass of the fast sum covers the rest.
TEST_P(FactorialDigitsKnownCount, FastSumIsRightOrDeclines) {
    const KnownCount &c = GetParam();
    const long long fast = digitsByFastSum(c.n);
    if (c.fastSumDeclines) {
        EXPECT_EQ(0, fast) << "the fast sum must leave this n to the fallback";
    } else {
        EXPECT_EQ(c.digits, fast);
    }
}

INSTANTIATE_TEST_SUITE_P(WholeRange, FactorialDigitsKnownCount, testing::ValuesIn(knownCounts));

// The one count at the top of the range, run apart from the rest under the sanitizers: the sum's
// index passes INT_MAX there, and an index that overflowed would be undefined behaviour that only
// they can see.
TEST(FactorialDigitsTop, FastSumAtIntMax) {
    EXPECT_EQ(19107526489LL, digitsByFastSum(INT_MAX));
}

namespace {

class FactorialDigitsSlowConsole : public testing::TestWithParam<ConsoleCase> {};

} // namespace

TEST_P(FactorialDigitsSlowConsole, WritesExactlyTheExpectedBytes) {
    expectExactRun(PROGRAM_PATH, GetParam());
}

// Counts past INT_MAX are written in full.
INSTANTIATE_TEST_SUITE_P(Bound, FactorialDigitsSlowConsole,
                         testing::Values(ConsoleCase{"1 268609167", "2147483651\n", "", 0}));
