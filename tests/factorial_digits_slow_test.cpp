// factorial-digits over the whole int range: known counts from arbitrary-precision arithmetic,
// including the n whose log10 n! lies closest to a whole number. Each case takes seconds.
#include <gtest/gtest.h>

long long digitsByFastSum(int n);
long long digitsByPreciseSum(int n);

namespace {

struct KnownCount {
    int n;
    long long digits;
};

void PrintTo(const KnownCount &c, std::ostream *os) {
    *os << c.n;
}

const KnownCount knownCounts[] = {
#include "factorial_known_counts.inc"
};

class FactorialDigitsKnownCount : public testing::TestWithParam<KnownCount> {};

} // namespace

// digitsInFactorial takes the fast answer when it gives one and the precise one otherwise, so
// checking both sums covers it without paying for either twice.
TEST_P(FactorialDigitsKnownCount, FastSumIsRightOrDeclinesAndPreciseSumIsRight) {
    const KnownCount &c = GetParam();
    const long long fast = digitsByFastSum(c.n);
    EXPECT_TRUE(fast == 0 || fast == c.digits) << "fast sum gave " << fast;
    EXPECT_EQ(c.digits, digitsByPreciseSum(c.n));
}

INSTANTIATE_TEST_SUITE_P(WholeRange, FactorialDigitsKnownCount, testing::ValuesIn(knownCounts));
