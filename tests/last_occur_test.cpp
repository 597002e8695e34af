// last-occur: lastOccur against a linear scan, on a huge lazily mapped array, and the program's
// console behaviour.
#include "console.hpp"
#include "process.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

// Checks a search for the last position of a key from two sides: by direct calls to lastOccur, and
// by running the built program on console input. The direct tests compare it with a scan from the
// end on exhaustive small arrays and on seeded random ones, and then try unsorted arrays and an
// array of INT_MAX values. The console suites share one test body and differ only in their tables
// of input, output, error text and status. The last two tests look at what exact output cannot
// show: when the prompt appears, and how much memory a large count takes.
int lastOccur(const int values[], int count, int key);

namespace {

// Walks down from the end, so the first hit is the last position. It does not need sorted values,
// and an empty vector starts the loop at -1 and returns -1 at once.
int lastByScan(const std::vector<int> &values, int key) {
    for (auto i = static_cast<int>(values.size()) - 1; i >= 0; --i) {
        if (values[static_cast<std::size_t>(i)] == key) {
            return i;
        }
    }
    return -1;
}

// Every sorted array of each length up to maxLength over the ascending alphabet.
template <typename Visit>
void forEachSortedArray(const std::vector<int> &alphabet, std::size_t maxLength, Visit visit) {
    std::vector<int> array;
    // A lambda has no name to call itself by, so it receives itself as the parameter self.
    auto extend = [&](auto &self, std::size_t from) -> void {
        // Visiting before the length check covers the empty array and every shorter prefix too.
        // With 4 symbols and maxLength 10 that makes 1001 arrays.
        visit(array);
        if (array.size() == maxLength) {
            return;
        }
        // Starting at the symbol last used, not after it, keeps the array ascending and still
        // allows repeats: after -7 may come another -7, 0 or INT_MAX, but not INT_MIN.
        for (std::size_t symbol = from; symbol < alphabet.size(); ++symbol) {
            array.push_back(alphabet[symbol]);
            self(self, symbol);
            // All levels share one array, so each must take its symbol off again before trying the
            // next. A visitor sees the array only as it is during the call.
            array.pop_back();
        }
    };
    extend(extend, 0);
}

} // namespace

// The array does hold 5, so a search that read it despite a count of 0 or -1 could answer 0. The
// null pointer must not be read at all.
TEST(LastOccurOperation, EmptyOrNegativeCountFindsNothing) {
    const int values[] = {5};
    EXPECT_EQ(-1, lastOccur(values, 0, 5));
    EXPECT_EQ(-1, lastOccur(values, -1, 5));
    EXPECT_EQ(-1, lastOccur(nullptr, 0, 5));
}

TEST(LastOccurOperation, FindsTheLastOfARun) {
    const int values[] = {1, 2, 2, 2, 3};
    EXPECT_EQ(0, lastOccur(values, 5, 1));
    EXPECT_EQ(3, lastOccur(values, 5, 2));
    EXPECT_EQ(4, lastOccur(values, 5, 3));
    // When every value equals the key, the search has to carry on right to the last position, 7,
    // after hits further left.
    const int same[] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(7, lastOccur(same, 8, 7));
}

// The three keys lie below, between and above the values, so the search has to give up at either
// end and in the middle.
TEST(LastOccurOperation, AbsentKeysFindNothing) {
    const int values[] = {10, 20, 30};
    EXPECT_EQ(-1, lastOccur(values, 3, 5));
    EXPECT_EQ(-1, lastOccur(values, 3, 25));
    EXPECT_EQ(-1, lastOccur(values, 3, 35));
}

TEST(LastOccurOperation, EverySmallSortedArrayMatchesAScan) {
    const std::vector<int> alphabet = {INT_MIN, -7, 0, INT_MAX};
    // Holds the alphabet's own values and close neighbours that are absent from it. INT_MIN and
    // INT_MAX are there because a search that subtracted or adjusted keys could overflow on them.
    const std::vector<int> keys = {INT_MIN, INT_MIN + 1, -8, -7, -6, 0, 1, INT_MAX - 1, INT_MAX};
    forEachSortedArray(alphabet, 10, [&](const std::vector<int> &values) {
        for (const int key : keys) {
            // A failed ASSERT returns from this lambda only, so the remaining arrays are still
            // tried.
            ASSERT_EQ(lastByScan(values, key),
                      lastOccur(values.data(), static_cast<int>(values.size()), key))
                << testing::PrintToString(values) << " key " << key;
        }
    });
}

TEST(LastOccurOperation, SeededRandomSortedArraysMatchAScan) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 3000; ++round) {
        std::vector<int> values(random() % 1000);
        // The spread runs from 1 to 200 while lengths run from 0 to 999. A spread of 1 leaves only
        // -1, 0 and 1, which gives long runs of equal values; a wide one leaves gaps, so that some
        // keys are absent.
        const int spread = 1 + static_cast<int>(random() % 200);
        std::uniform_int_distribution<int> value(-spread, spread);
        for (int &v : values) {
            v = value(random);
        }
        std::sort(values.begin(), values.end());
        for (int probe = 0; probe < 10; ++probe) {
            const int key = value(random);
            ASSERT_EQ(lastByScan(values, key),
                      lastOccur(values.data(), static_cast<int>(values.size()), key));
        }
    }
}

// On unsorted values halving may discard the part that holds the key, so a scan is no fair
// comparison: -1 is accepted even when the key is present. What must hold is that any other answer
// lies inside the array and points at the key.
TEST(LastOccurOperation, UnsortedArraysOnlyReturnPositionsHoldingTheKey) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-3, 3);
    for (int round = 0; round < 5000; ++round) {
        std::vector<int> values(random() % 20);
        for (int &v : values) {
            v = value(random);
        }
        const int key = value(random);
        const int found = lastOccur(values.data(), static_cast<int>(values.size()), key);
        ASSERT_GE(found, -1);
        if (found >= 0) {
            ASSERT_LT(found, static_cast<int>(values.size()));
            ASSERT_EQ(key, values[static_cast<std::size_t>(found)]);
        }
    }
}

// An array of INT_MAX zeros ending in a short run of ones, mapped lazily: only the pages the
// search reads become resident, so a search that scanned or whose midpoint overflowed would
// show up either in the result or in the number of resident pages.
TEST(LastOccurOperation, BoundLargestCountProbesFewPages) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs mmap and mincore, to map 8 GiB lazily and count the pages read";
#else
    constexpr int count = INT_MAX;
    constexpr int ones = 1000;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(int);
    // Anonymous pages read as zero without being written, so the array is already sorted and takes
    // up almost no memory.
    void *region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) {
        GTEST_SKIP() << "the system refused a lazy mapping of 8 GiB, as it does without overcommit";
    }
    int *values = static_cast<int *>(region);
    // Writes 4000 bytes at the very end, so the fill itself makes only a page or two resident.
    std::fill(values + (count - ones), values + count, 1);

    EXPECT_EQ(count - ones - 1, lastOccur(values, count, 0));
    // Finding the last one drives the search to the top of the int range. There a midpoint taken
    // as (low + high) / 2 would overflow, since both bounds soon exceed half of INT_MAX.
    EXPECT_EQ(count - 1, lastOccur(values, count, 1));
    // The last four keys are absent: two lie below every value and two above, so the search runs
    // out at each end of the array.
    EXPECT_EQ(-1, lastOccur(values, count, -1));
    EXPECT_EQ(-1, lastOccur(values, count, 2));
    EXPECT_EQ(-1, lastOccur(values, count, INT_MIN));
    EXPECT_EQ(-1, lastOccur(values, count, INT_MAX));

    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // mincore fills one byte per page, and the division rounds up so that a partly used last page
    // has its byte too. With 4096-byte pages that is 2097152 entries.
    std::vector<unsigned char> resident((bytes + pageSize - 1) / pageSize);
    ASSERT_EQ(0, mincore(region, bytes, resident.data()));
    // Only the lowest bit of each byte says whether the page is resident, so the others are masked
    // off.
    const auto residentPages = std::count_if(resident.begin(), resident.end(),
                                             [](unsigned char page) { return (page & 1) != 0; });
    // Halving INT_MAX positions takes at most 31 steps, so six searches with one read per step
    // touch fewer than 200 pages. The limit leaves room above that, yet is far below the two
    // million 4096-byte pages of a full scan.
    EXPECT_LT(residentPages, 400);
    munmap(region, bytes);
#endif
}

namespace {

// The prompt ends without a blank or line end, so the answer follows it directly: position 3
// appears as the prompt and then "3".
const std::string prompt = "Enter the element you want to search:";
const std::string errorPrefix = "last-occur: ";

class LastOccurConsole : public testing::TestWithParam<ConsoleCase> {};

} // namespace

TEST_P(LastOccurConsole, WritesExactlyTheExpectedBytes) {
    expectExactRun(PROGRAM_PATH, GetParam());
}

// In the first case 5 is the count, 1 2 2 2 3 are the values and the final 2 is the key, whose
// last position is 3. Text after the key must not change the result, and both ends of the int
// range are valid as values and as keys.
INSTANTIATE_TEST_SUITE_P(
    Found, LastOccurConsole,
    testing::Values(ConsoleCase{"5 1 2 2 2 3 2", prompt + "3", "", 0},
                    ConsoleCase{"4 7 7 7 7 7", prompt + "3", "", 0},
                    ConsoleCase{"1 5 5", prompt + "0", "", 0},
                    ConsoleCase{"3 -5 -5 -1\n-5", prompt + "1", "", 0},
                    ConsoleCase{"2 1 2 2 trailing", prompt + "1", "", 0},
                    ConsoleCase{"2 -2147483648 2147483647 2147483647", prompt + "1", "", 0},
                    ConsoleCase{"2 -2147483648 2147483647 -2147483648", prompt + "0", "", 0}));

// An absent key is an ordinary answer: -1 on standard output, no error text and status 0. In "0 4"
// the array is empty and 4 is already the key.
INSTANTIATE_TEST_SUITE_P(NotFound, LastOccurConsole,
                         testing::Values(ConsoleCase{"3 1 2 3 0", prompt + "-1", "", 0},
                                         ConsoleCase{"5 1 2 2 2 3 9", prompt + "-1", "", 0},
                                         ConsoleCase{"3 10 20 30 25", prompt + "-1", "", 0},
                                         ConsoleCase{"0 4", prompt + "-1", "", 0},
                                         // Unsorted: the halving passes over the 3 at 0.
                                         ConsoleCase{"3 3 1 2 3", prompt + "-1", "", 0}));

// The expected output shows how far the program got: nothing while the count or the values are at
// fault, the prompt once only the key is. Values are numbered from 1 in the messages, so "2 1"
// lacks value 2 of 2. The numbers just outside the int range, 2147483648 and -2147483649, must be
// refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    BadInput, LastOccurConsole,
    testing::Values(
        ConsoleCase{"", "", errorPrefix + "expected the count, found end of input\n", 1},
        ConsoleCase{"-1 5", "", errorPrefix + "the count must not be negative, found -1\n", 1},
        ConsoleCase{"2 1", "", errorPrefix + "expected value 2 of 2, found end of input\n", 1},
        ConsoleCase{"2 1 # 3", "", errorPrefix + "expected value 2 of 2, found \"#\"\n", 1},
        ConsoleCase{"2 1 2", prompt, errorPrefix + "expected the key, found end of input\n", 1},
        ConsoleCase{"2 1 2 key", prompt, errorPrefix + "expected the key, found \"key\"\n", 1},
        ConsoleCase{"1 1 -99999999999", prompt,
                    errorPrefix + "expected the key, found a number outside the int range\n", 1},
        ConsoleCase{"1 1 2147483648", prompt,
                    errorPrefix + "expected the key, found a number outside the int range\n", 1},
        ConsoleCase{"1 1 -2147483649", prompt,
                    errorPrefix + "expected the key, found a number outside the int range\n", 1},
        ConsoleCase{"2 2147483648 1", "",
                    errorPrefix + "expected value 1 of 2, found a number outside the int range\n",
                    1}));

TEST(LastOccurConsoleTiming, PromptIsVisibleBeforeTheKeyIsRead) {
    Process process(PROGRAM_PATH);
    process.write("3 1 2 3\n");
    // The key has not been sent yet, so a prompt still held in a buffer would not arrive here and
    // the comparison would fail after the ten seconds.
    EXPECT_EQ(prompt, process.awaitOutput(prompt.size(), std::chrono::seconds(10)));
    const ProcessResult result = process.finish("2\n");
    EXPECT_EQ(prompt + "1", result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0, result.status);
}

// The count asks for 2000000000 values, about 8 GB, but only three follow. The program must fail
// at value 4 without having touched memory for the rest.
TEST(LastOccurConsoleMemory, CountTheInputDoesNotBackCostsNoMemory) {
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
        // The limit is 64 MiB, since the size is in KiB; an array filled in advance would far
        // exceed it.
        EXPECT_LT(result.maxResidentKb, 64 * 1024);
    }
}
