// rem-dups: remDups against slow references, and the program's console behaviour.
#include "arrays.hpp"
#include "console.hpp"
#include "process.hpp"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

// Checks an in-place removal of adjacent repeats, first by calling remDups directly and then by
// running the program and comparing what it writes. The direct tests fix a few small results by
// hand, then compare larger sets of arrays with references built from std::unique and std::set.
// The comparison covers the whole array, not only the kept values, because the program prints the
// tail as well. The console tests are tables of input, expected output, expected error text and
// exit status, and two last tests bound the memory used.
int remDups(int values[], int count);

namespace {

// What remDups must leave behind: the values with each repeat of the value kept just before it
// dropped (std::unique), then the untouched tail of the input.
std::vector<int> expectedAfterRemDups(const std::vector<int> &input, int &kept) {
    std::vector<int> result = input;
    kept = static_cast<int>(std::unique(result.begin(), result.end()) - result.begin());
    // std::unique leaves unspecified values past its new end, so the tail is copied back from the
    // input. For {1, 2, 1, 1, 3, 3, 1} it keeps 1 2 1 3 1, kept is 5, and the input's last two
    // values, 3 and 1, follow.
    std::copy(input.begin() + kept, input.end(), result.begin() + kept);
    return result;
}

// The input stays const and remDups works on a copy, since the reference needs the original tail.
// A failed ASSERT returns from this function only, so a caller's loop goes on to its next array.
void checkAgainstReference(const std::vector<int> &input) {
    int expectedKept = 0;
    const std::vector<int> expected = expectedAfterRemDups(input, expectedKept);
    std::vector<int> actual = input;
    const int kept = remDups(actual.data(), static_cast<int>(actual.size()));
    ASSERT_EQ(expectedKept, kept);
    ASSERT_EQ(expected, actual);
}

// Both ends of the int range can stand side by side here, where a comparison by subtraction would
// overflow.
const std::vector<int> boundAlphabet = {INT_MIN, -1, 0, INT_MAX};

} // namespace

// The array has one element because C++ has no arrays of length zero; the 42 shows that a count of
// 0 writes nothing.
TEST(RemDupsOperation, EmptyKeepsNothing) {
    int untouched[] = {42};
    EXPECT_EQ(0, remDups(untouched, 0));
    EXPECT_EQ(42, untouched[0]);
}

TEST(RemDupsOperation, SingleValueIsKept) {
    int values[] = {INT_MIN};
    EXPECT_EQ(1, remDups(values, 1));
    EXPECT_EQ(INT_MIN, values[0]);
}

TEST(RemDupsOperation, TailKeepsTheValuesRead) {
    int values[] = {10, 20, 20, 30, 30, 30, 30};
    EXPECT_EQ(3, remDups(values, 7));
    const std::vector<int> expected = {10, 20, 30, 30, 30, 30, 30};
    EXPECT_EQ(expected, std::vector<int>(std::begin(values), std::end(values)));
}

// The 1 at index 2 is kept because the value kept before it is 2, though 1 occurred earlier.
// Indices 5 and 6 lie past the five kept values and still hold 3 and 1.
TEST(RemDupsOperation, UnsortedDropsOnlyRepeatsOfTheLastKept) {
    int values[] = {1, 2, 1, 1, 3, 3, 1};
    EXPECT_EQ(5, remDups(values, 7));
    const std::vector<int> expected = {1, 2, 1, 3, 1, 3, 1};
    EXPECT_EQ(expected, std::vector<int>(std::begin(values), std::end(values)));
}

TEST(RemDupsOperation, SortedArraysKeepEachDistinctValueOnce) {
    forEachArray(boundAlphabet, 8, [](const std::vector<int> &input) {
        if (!std::is_sorted(input.begin(), input.end())) {
            return;
        }
        // A set iterates in ascending order without repeats, which is what the kept part of a
        // sorted array must be, so this check does not depend on std::unique.
        const std::set<int> distinct(input.begin(), input.end());
        std::vector<int> actual = input;
        const int kept = remDups(actual.data(), static_cast<int>(actual.size()));
        ASSERT_EQ(static_cast<int>(distinct.size()), kept);
        ASSERT_TRUE(std::equal(distinct.begin(), distinct.end(), actual.begin()));
        ASSERT_TRUE(std::equal(actual.begin() + kept, actual.end(), input.begin() + kept));
    });
}

TEST(RemDupsOperation, EverySmallArrayMatchesTheReference) {
    forEachArray(boundAlphabet, 8, checkAgainstReference);
}

TEST(RemDupsOperation, SeededRandomArraysMatchTheReference) {
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(20261222);
    for (int round = 0; round < 2000; ++round) {
        std::vector<int> input(random() % 300);
        // Lengths run from 0 to 299 and values from -spread to spread, so there are 3 to 101
        // possible values and repeats are common.
        const int spread = 1 + static_cast<int>(random() % 50);
        std::uniform_int_distribution<int> value(-spread, spread);
        for (int &v : input) {
            v = value(random);
        }
        // Even rounds are sorted, which brings equal values together in long runs; odd rounds stay
        // in random order.
        if (round % 2 == 0) {
            std::sort(input.begin(), input.end());
        }
        checkAgainstReference(input);
    }
}

namespace {

class RemDupsConsole : public testing::TestWithParam<ConsoleCase> {};

const std::string errorPrefix = "rem-dups: ";

} // namespace

TEST_P(RemDupsConsole, WritesExactlyTheExpectedBytes) {
    expectExactRun(PROGRAM_PATH, GetParam());
}

// The kept count is printed with no space after it, so "310 20 30 " starts with the count 3 and
// then the value 10. Input after the last value needed is ignored, even when it touches the
// number, as in "12abc".
INSTANTIATE_TEST_SUITE_P(
    ValidInput, RemDupsConsole,
    testing::Values(ConsoleCase{"7 10 20 20 30 30 30 30", "310 20 30 30 30 30 30 ", "", 0},
                    ConsoleCase{"5 1 1 2 2 3", "31 2 3 2 3 ", "", 0},
                    ConsoleCase{"1 5", "15 ", "", 0}, ConsoleCase{"4 7 7 7 7", "17 7 7 7 ", "", 0},
                    ConsoleCase{"3 -2 -2 5", "2-2 5 5 ", "", 0},
                    ConsoleCase{"3\n-2\n\t -2\r\n\n   5\n", "2-2 5 5 ", "", 0},
                    ConsoleCase{"3 1 2 1", "31 2 1 ", "", 0},
                    ConsoleCase{"3 -2147483648 -2147483648 2147483647",
                                "2-2147483648 2147483647 2147483647 ", "", 0},
                    ConsoleCase{"2 +5 5", "15 5 ", "", 0},
                    ConsoleCase{"2 4 4 and more", "14 4 ", "", 0},
                    ConsoleCase{"1 12abc", "112 ", "", 0}));

// An empty array keeps nothing, so the kept count is 0.
INSTANTIATE_TEST_SUITE_P(Empty, RemDupsConsole,
                         testing::Values(ConsoleCase{"0", "0", "", 0},
                                         ConsoleCase{"0 9 9", "0", "", 0}));

// Output stays empty even when the error comes after some good values, so nothing may be printed
// before all values are read. A count of -2147483648 still fits an int and is reported as
// negative, while 2147483648 is out of range. A long word is quoted up to 32 characters, with the
// dots after the closing quote.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RemDupsConsole,
    testing::Values(
        ConsoleCase{"", "", errorPrefix + "expected the count, found end of input\n", 1},
        ConsoleCase{" \n\t ", "", errorPrefix + "expected the count, found end of input\n", 1},
        ConsoleCase{"seven 1", "", errorPrefix + "expected the count, found \"seven\"\n", 1},
        ConsoleCase{"-3 1 2 3", "", errorPrefix + "the count must not be negative, found -3\n", 1},
        ConsoleCase{"3 1 2", "", errorPrefix + "expected value 3 of 3, found end of input\n", 1},
        ConsoleCase{"3 1 two 3", "", errorPrefix + "expected value 2 of 3, found \"two\"\n", 1},
        ConsoleCase{"2 - 5", "", errorPrefix + "expected value 1 of 2, found \"-\"\n", 1},
        ConsoleCase{"2 -x", "", errorPrefix + "expected value 1 of 2, found \"-x\"\n", 1},
        ConsoleCase{"2 1 2147483648", "",
                    errorPrefix + "expected value 2 of 2, found a number outside the int range\n",
                    1},
        ConsoleCase{"2 1 -2147483649", "",
                    errorPrefix + "expected value 2 of 2, found a number outside the int range\n",
                    1},
        ConsoleCase{"99999999999", "",
                    errorPrefix + "expected the count, found a number outside the int range\n", 1},
        ConsoleCase{"2147483648 1", "",
                    errorPrefix + "expected the count, found a number outside the int range\n", 1},
        ConsoleCase{"-2147483648 1", "",
                    errorPrefix + "the count must not be negative, found -2147483648\n", 1},
        ConsoleCase{"1 " + std::string(100, 'z'), "",
                    errorPrefix + "expected value 1 of 1, found \"" + std::string(32, 'z') +
                        "\"...\n",
                    1}));

TEST(RemDupsConsoleMemory, CountTheInputDoesNotBackCostsNoMemory) {
    const ProcessResult result = runProcess(PROGRAM_PATH, "2000000000 1 2 3");
    EXPECT_EQ("", result.out);
    // Where the system does not overcommit memory, the array is refused outright, which is
    // as good.
    if (result.err != asWritten(errorPrefix + "not enough memory for 2000000000 values\n")) {
        EXPECT_EQ(asWritten(errorPrefix + "expected value 4 of 2000000000, found end of input\n"),
                  result.err);
    }
    EXPECT_EQ(1, result.status);
    if (residentSizeIsMeaningful) {
        // Two billion ints would take about 7.5 GiB, so staying under 64 MiB shows that the count
        // alone does not make the memory resident.
        EXPECT_LT(result.maxResidentKb, 64 * 1024);
    }
}

TEST(RemDupsConsoleMemory, ArrayCostsFourBytesPerValue) {
    constexpr int count = 4'000'000;
    std::string input = std::to_string(count);
    std::string expected = "1";
    for (int i = 0; i < count; ++i) {
        input += " 7";
        expected += "7 ";
    }
    // A run with one value measures what the process needs anyway, which is subtracted below.
    const ProcessResult baseline = runProcess(PROGRAM_PATH, "1 7");
    const ProcessResult result = runProcess(PROGRAM_PATH, input);
    EXPECT_EQ(expected, result.out);
    EXPECT_EQ(0, result.status);
    const long arrayKb = count * 4L / 1024;
    if (residentSizeIsMeaningful) {
        // The array is 15625 KB, so the limit is 19531 + 4096 = 23627 KB. A second copy of the
        // array, or eight bytes per value, would need 31250 KB and fail.
        EXPECT_LT(result.maxResidentKb - baseline.maxResidentKb, arrayKb * 5 / 4 + 4096L);
    }
}
