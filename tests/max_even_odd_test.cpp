// max-even-odd: maxEvenOdd against a brute-force search over every stretch of the array.
#include "arrays.hpp"

#include <climits>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <vector>

// Checks the length of the longest stretch in which odd and even values alternate. A slow search
// over all stretches serves as the reference for the exhaustive and random arrays, while a table
// and a counting sequence have answers known in advance. The calls on vectors go through run,
// which turns a vector into the pointer and count that maxEvenOdd takes.
int maxEvenOdd(const int values[], int count);

namespace {

bool isOdd(int value) {
    // The remainder takes the sign of the value, so -3 % 2 is -1; comparing with 1 would call
    // negative odd values even.
    return value % 2 != 0;
}

// Tries every stretch [first, last] and keeps the longest in which all neighbours alternate.
int longestAlternatingByBruteForce(const std::vector<int> &values) {
    int best = 0;
    for (std::size_t first = 0; first < values.size(); ++first) {
        for (std::size_t last = first; last < values.size(); ++last) {
            bool alternates = true;
            // A stretch of one value has no neighbours to compare, so the loop is skipped and it
            // counts as alternating. Any non-empty array therefore gives at least 1, and an empty
            // one keeps 0.
            for (std::size_t i = first + 1; i <= last; ++i) {
                alternates = alternates && isOdd(values[i]) != isOdd(values[i - 1]);
            }
            if (alternates) {
                // In 1 2 3 3 4 the stretch 1 2 3 gives 3, and the two equal parities in the middle
                // stop it from joining 3 4. Three nested loops make this cubic in the length,
                // which is why its inputs stay short.
                best = std::max(best, static_cast<int>(last - first + 1));
            }
        }
    }
    return best;
}

int run(const std::vector<int> &values) {
    return maxEvenOdd(values.data(), static_cast<int>(values.size()));
}

struct RunCase {
    std::vector<int> values;
    int expected;
};

// GoogleTest finds this by the argument's type and prints the values, not the raw bytes of the
// struct.
void PrintTo(const RunCase &c, std::ostream *os) {
    *os << testing::PrintToString(c.values);
}

class MaxEvenOddCases : public testing::TestWithParam<RunCase> {};

} // namespace

TEST(MaxEvenOddOperation, EmptyArrayHasNoRun) {
    EXPECT_EQ(0, maxEvenOdd(nullptr, 0));
}

TEST_P(MaxEvenOddCases, GivesTheLongestRun) {
    EXPECT_EQ(GetParam().expected, run(GetParam().values));
}

// In the first case 6 3 8 is the longest run, as 10, 20 and 6 are all even. The cases put the run
// at the start, at the end or across the whole array, and include negative values and the int
// extremes.
INSTANTIATE_TEST_SUITE_P(Examples, MaxEvenOddCases,
                         testing::Values(RunCase{{5, 10, 20, 6, 3, 8}, 3}, RunCase{{7}, 1},
                                         RunCase{{2, 4, 6, 8}, 1}, RunCase{{1, 3, 5}, 1},
                                         RunCase{{1, 2, 3, 4}, 4}, RunCase{{2, 1}, 2},
                                         RunCase{{2, 3}, 2}, RunCase{{3, 2}, 2},
                                         RunCase{{1, 2, 3, 3, 4}, 3}, RunCase{{-3, -2, -1}, 3},
                                         RunCase{{-4, -3, 0, -1, 7}, 4},
                                         RunCase{{INT_MIN, INT_MAX, INT_MIN, INT_MAX}, 4},
                                         RunCase{{INT_MAX, INT_MAX, -1, -1}, 1}));

TEST(MaxEvenOddOperation, StrictlyAlternatingArrayGivesItsLength) {
    for (int length = 1; length <= 64; ++length) {
        std::vector<int> values(static_cast<std::size_t>(length));
        // Consecutive integers always alternate. Starting at -31, the longest array ends at 32, so
        // the run also crosses from negative values through zero.
        std::iota(values.begin(), values.end(), -31);
        ASSERT_EQ(length, run(values));
    }
}

TEST(MaxEvenOddOperation, EverySmallArrayMatchesBruteForce) {
    // Two even and two odd values, with the extremes and a negative odd among them.
    const std::vector<int> alphabet = {INT_MIN, -3, 0, INT_MAX};
    forEachArray(alphabet, 8, [](const std::vector<int> &values) {
        ASSERT_EQ(longestAlternatingByBruteForce(values), run(values))
            << testing::PrintToString(values);
    });
}

TEST(MaxEvenOddOperation, SeededRandomArraysMatchBruteForce) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 1000; ++round) {
        std::vector<int> values(random() % 60);
        // Mostly alternating values make long runs as common as short ones.
        std::bernoulli_distribution flip(0.8);
        std::uniform_int_distribution<int> magnitude(-1000, 1000);
        int parity = static_cast<int>(random() % 2);
        for (int &v : values) {
            // The parity changes with probability 0.8 from one value to the next, and each failure
            // to change ends a run.
            parity = flip(random) ? 1 - parity : parity;
            // Twice any integer is even, so adding 0 or 1 sets the parity, for negative values
            // too: 2 * -5 + 1 is -9, which is odd.
            v = 2 * magnitude(random) + parity;
        }
        ASSERT_EQ(longestAlternatingByBruteForce(values), run(values))
            << testing::PrintToString(values);
    }
}
