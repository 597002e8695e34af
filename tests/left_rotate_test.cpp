// left-rotate: leftRotateby1 against std::rotate on every small array and on random ones.
#include "arrays.hpp"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <vector>

// Checks an in-place rotation by one position to the left, in which the first value moves to the
// end. Fixed cases cover counts below one, one and two, where a wrong bound would show most
// easily. The exhaustive and the random test both hand their arrays to one helper, which rotates
// one copy with std::rotate and another with leftRotateby1 and compares them.
void leftRotateby1(int values[], int count);

namespace {

void checkAgainstStdRotate(const std::vector<int> &input) {
    std::vector<int> expected = input;
    // An empty vector has no begin() + 1, so std::rotate is skipped and the expected result stays
    // empty.
    if (!expected.empty()) {
        std::rotate(expected.begin(), expected.begin() + 1, expected.end());
    }
    std::vector<int> actual = input;
    leftRotateby1(actual.data(), static_cast<int>(actual.size()));
    ASSERT_EQ(expected, actual);
}

} // namespace

TEST(LeftRotateOperation, CountBelowOneTouchesNothing) {
    leftRotateby1(nullptr, 0);
    leftRotateby1(nullptr, -5);
    int values[] = {1, 2};
    leftRotateby1(values, 0);
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(2, values[1]);
}

// The 99 lies beyond the count of 1, so it shows whether the function reads or writes past its
// range.
TEST(LeftRotateOperation, SingleValueStays) {
    int values[] = {INT_MIN, 99};
    leftRotateby1(values, 1);
    EXPECT_EQ(INT_MIN, values[0]);
    EXPECT_EQ(99, values[1]);
}

TEST(LeftRotateOperation, TwoValuesSwap) {
    int values[] = {INT_MAX, -1};
    leftRotateby1(values, 2);
    EXPECT_EQ(-1, values[0]);
    EXPECT_EQ(INT_MAX, values[1]);
}

TEST(LeftRotateOperation, CountRotationsRestoreTheOrder) {
    for (int count = 1; count <= 40; ++count) {
        std::vector<int> values(static_cast<std::size_t>(count));
        // The values are consecutive and therefore distinct, for example -2 to 2 for a count of 5,
        // so no rotation short of the full count can restore the order by chance.
        std::iota(values.begin(), values.end(), -count / 2);
        const std::vector<int> original = values;
        for (int step = 1; step <= count; ++step) {
            leftRotateby1(values.data(), count);
            // Compares two truths: the original order must be back at the last step and must not
            // be back at any earlier one.
            ASSERT_EQ(step == count, values == original) << "count " << count << " step " << step;
        }
    }
}

TEST(LeftRotateOperation, EverySmallArrayMatchesStdRotate) {
    const std::vector<int> alphabet = {INT_MIN, -1, 0, INT_MAX};
    forEachArray(alphabet, 7, checkAgainstStdRotate);
}

TEST(LeftRotateOperation, SeededRandomArraysMatchStdRotate) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> value(INT_MIN, INT_MAX);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 499, so empty arrays can occur here as well.
        std::vector<int> input(random() % 500);
        for (int &v : input) {
            v = value(random);
        }
        checkAgainstStdRotate(input);
    }
}
