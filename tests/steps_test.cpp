// The instrumented copies that the guide and the page step through, against the programs' own
// operations: on every small input they return the same and leave the same array, each step is on
// a line of the function it names, and the steps follow the code: a change that leaves every
// result as it was still shows in them.
#include "steps.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

int remDups(int values[], int count);
int traced_remDups(int values[], int count);
int lastOccur(const int values[], int count, int key);
int traced_lastOccur(const int values[], int count, int key);
// lastOccur with mid rounded up: the same results, other probes.
int planted_lastOccur(const int values[], int count, int key);
void leftRotateby1(int values[], int count);
void traced_leftRotateby1(int values[], int count);
int maxEvenOdd(const int values[], int count);
int traced_maxEvenOdd(const int values[], int count);
long long digitsInFactorial(int n);
long long traced_digitsInFactorial(int n);

namespace {

// The steps recorded since the last call, which starts the next record afresh.
std::vector<steps::Step> takeSteps() {
    std::vector<steps::Step> taken = std::move(steps::recorder.kept);
    steps::recorder.kept.clear();
    steps::recorder.total = 0;
    steps::recorder.oldest = 0;
    return taken;
}

// Every array of up to maxCount values from 0 to base - 1.
std::vector<std::vector<int>> everyArray(int maxCount, int base) {
    std::vector<std::vector<int>> arrays{{}};
    std::vector<std::vector<int>> shorter{{}};
    for (int count = 1; count <= maxCount; ++count) {
        std::vector<std::vector<int>> longer;
        for (const auto &array : shorter) {
            for (int value = 0; value < base; ++value) {
                longer.push_back(array);
                longer.back().push_back(value);
            }
        }
        arrays.insert(arrays.end(), longer.begin(), longer.end());
        shorter = std::move(longer);
    }
    return arrays;
}

bool sorted(const std::vector<int> &values) {
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i - 1] > values[i]) {
            return false;
        }
    }
    return true;
}

int countOf(const std::vector<int> &values) {
    return static_cast<int>(values.size());
}

TEST(StepsSameAsTheOperation, RemDupsOnEveryArrayUpToSeven) {
    for (const auto &values : everyArray(7, 3)) {
        std::vector<int> original = values;
        std::vector<int> traced = values;
        const int kept = remDups(original.data(), countOf(original));
        EXPECT_EQ(traced_remDups(traced.data(), countOf(traced)), kept);
        EXPECT_EQ(traced, original);
        EXPECT_FALSE(takeSteps().empty());
    }
}

// A copy of lastOccur against lastOccur on every sorted array of up to maxCount values from 0 to
// base - 1, for every key from -1 to base.
void expectLastOccurOnEverySortedArray(int (*copy)(const int[], int, int), int maxCount, int base) {
    for (const auto &values : everyArray(maxCount, base)) {
        if (!sorted(values)) {
            continue;
        }
        for (int key = -1; key <= base; ++key) {
            EXPECT_EQ(copy(values.data(), countOf(values), key),
                      lastOccur(values.data(), countOf(values), key));
        }
    }
    takeSteps();
}

TEST(StepsSameAsTheOperation, LastOccurOnEverySortedArrayAndKey) {
    expectLastOccurOnEverySortedArray(traced_lastOccur, 7, 4);
}

TEST(StepsSameAsTheOperation, LeftRotateAndMaxEvenOddOnEveryArrayUpToSix) {
    for (const auto &values : everyArray(6, 4)) {
        std::vector<int> original = values;
        std::vector<int> traced = values;
        leftRotateby1(original.data(), countOf(original));
        traced_leftRotateby1(traced.data(), countOf(traced));
        EXPECT_EQ(traced, original);
        EXPECT_EQ(traced_maxEvenOdd(values.data(), countOf(values)),
                  maxEvenOdd(values.data(), countOf(values)));
    }
    // Negative values, whose remainders are negative.
    const std::vector<int> mixed{-3, -2, 7, -8, 0, 5, -1};
    EXPECT_EQ(traced_maxEvenOdd(mixed.data(), countOf(mixed)),
              maxEvenOdd(mixed.data(), countOf(mixed)));
    takeSteps();
}

TEST(StepsSameAsTheOperation, FactorialDigitsOnSmallAndRandomN) {
    std::vector<int> ns;
    for (int n = -3; n <= 2000; ++n) {
        ns.push_back(n);
    }
    // Where the fast sum declines, so that the fallback runs too.
    ns.push_back(3121515);
    std::mt19937 random(27);
    std::uniform_int_distribution<int> some(2001, 200000);
    for (int i = 0; i < 20; ++i) {
        ns.push_back(some(random));
    }
    for (const int n : ns) {
        EXPECT_EQ(traced_digitsInFactorial(n), digitsInFactorial(n)) << "n = " << n;
        takeSteps();
    }
}

// The first and last line of each function in a source file, from its signature at the start
// of a line to the closing brace at the start of a line.
std::map<std::string, std::pair<int, int>> functionLines(const char *path) {
    std::ifstream source(path);
    std::map<std::string, std::pair<int, int>> lines;
    std::string text;
    std::string open;
    for (int number = 1; std::getline(source, text); ++number) {
        const auto paren = text.find('(');
        if (open.empty() && !text.empty() && text.back() == '{' && text[0] != ' ' &&
            paren != std::string::npos) {
            const auto space = text.rfind(' ', paren);
            open = text.substr(space + 1, paren - space - 1);
            lines[open] = {number, 0};
        } else if (!open.empty() && text == "}") {
            lines[open].second = number;
            open.clear();
        }
    }
    return lines;
}

struct LinesCase {
    const char *name;
    const char *source;
    void (*run)();
};

TEST(StepsOnLinesOfTheOperation, EveryStepOfTheGuidesExamples) {
    const LinesCase cases[] = {
        {"rem-dups", REM_DUPS_SOURCE,
         [] {
             int values[] = {10, 20, 20, 30, 30, 30, 30};
             traced_remDups(values, 7);
         }},
        {"last-occur", LAST_OCCUR_SOURCE,
         [] {
             const int values[] = {1, 3, 3, 5, 8, 8, 8, 8, 9, 12};
             traced_lastOccur(values, 10, 8);
             traced_lastOccur(values, 10, 4);
         }},
        {"left-rotate", LEFT_ROTATE_SOURCE,
         [] {
             int values[] = {23, 45, 56, 43, 67, 90, 12, 24};
             traced_leftRotateby1(values, 8);
         }},
        {"max-even-odd", MAX_EVEN_ODD_SOURCE,
         [] {
             const int values[] = {5, 10, 20, 6, 3, 8};
             traced_maxEvenOdd(values, 6);
         }},
        {"factorial-digits", FACTORIAL_DIGITS_SOURCE,
         [] {
             traced_digitsInFactorial(25);
             traced_digitsInFactorial(3121515);
         }},
    };
    for (const LinesCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = functionLines(c.source);
        c.run();
        const auto taken = takeSteps();
        ASSERT_FALSE(taken.empty());
        for (const steps::Step &step : taken) {
            const auto found = lines.find(step.function);
            ASSERT_NE(found, lines.end()) << step.function;
            EXPECT_GE(step.line, found->second.first) << step.function;
            EXPECT_LE(step.line, found->second.second) << step.function;
        }
    }
}

std::string variable(const steps::Step &step, const std::string &name) {
    for (const auto &[held, value] : step.variables) {
        if (held == name) {
            return value;
        }
    }
    return "";
}

// The array holds a value twice while the first one waits in first: never a swap.
TEST(StepsFollowTheCode, LeftRotateHoldsTheFirstValueAside) {
    int values[] = {23, 45, 56, 43, 67, 90, 12, 24};
    traced_leftRotateby1(values, 8);
    const auto taken = takeSteps();
    bool seen = false;
    for (const steps::Step &step : taken) {
        if (variable(step, "i") == "2") {
            EXPECT_EQ(step.state, "[45,45,56,43,67,90,12,24]");
            EXPECT_EQ(variable(step, "first"), "23");
            seen = true;
            break;
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(taken.back().state, "[45,56,43,67,90,12,24,23]");
}

// A change that no result shows: rounding mid up finds the same positions by other probes.
TEST(StepsFollowTheCode, APlantedChangeThatKeepsEveryResultChangesTheSteps) {
    expectLastOccurOnEverySortedArray(planted_lastOccur, 6, 3);
    const int values[] = {1, 3, 3, 5, 8, 8, 8, 8, 9, 12};
    traced_lastOccur(values, 10, 8);
    const auto traced = takeSteps();
    planted_lastOccur(values, 10, 8);
    const auto planted = takeSteps();
    const auto mids = [](const std::vector<steps::Step> &taken) {
        std::vector<std::string> held;
        held.reserve(taken.size());
        for (const auto &step : taken) {
            held.push_back(variable(step, "mid"));
        }
        return held;
    };
    const auto tracedMids = mids(traced);
    const auto plantedMids = mids(planted);
    EXPECT_NE(tracedMids, plantedMids);
}

} // namespace

namespace {

// A value and the JSON that the recorder must write for it.
struct Recorded {
    std::string what;
    std::string json;
    std::string expected;
};

std::string cellsOf(int count) {
    std::vector<int> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        values[static_cast<std::size_t>(i)] = i * 7 - 3;
    }
    steps::step("test", 1);
    steps::cells(values.data(), count);
    std::string state = steps::recorder.current->state;
    takeSteps();
    return state;
}

std::string listOf(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += (i == 0 ? "" : ",") + std::to_string(i * 7 - 3);
    }
    return out + "]";
}

#if !defined(_WIN32)
// Sets STEPS_GIVEN_<name> for the test.
void setGiven(const char *name, const char *value) {
    setenv((std::string("STEPS_GIVEN_") + name).c_str(), value, 1);
}
#endif

} // namespace

// What the page and the pictures read: strings are their bytes, with JSON's escapes for a quote,
// a backslash and the control bytes; a buffer's string leaves out the NULs at its end; a char is
// a character, a bool true or false, and a double holds its every bit.
TEST(StepsRecorder, WritesEachValueAsJson) {
    const std::string tab = "Ada\tLovelace";
    const std::string withNul("Ada\0Lovelace", 12);
    const std::string buffer = "Ada" + std::string(1 << 16, '\0');
    const Recorded cases[] = {
        {"a tab", steps::held(tab), "\"Ada\\u0009Lovelace\""},
        {"quotes", steps::held(std::string("Say \"hi\"")), "\"Say \\\"hi\\\"\""},
        {"a backslash", steps::held(std::string("C:\\new")), "\"C:\\\\new\""},
        {"a newline and DEL", steps::held(std::string("a\nb\x7f")), "\"a\\u000ab\\u007f\""},
        {"a byte of UTF-8", steps::held(std::string("\xc3\xa9")), "\"\\u00c3\\u00a9\""},
        {"a string with a NUL", steps::held(withNul), "\"Ada\\u0000Lovelace\""},
        {"a buffer after a short read", steps::held(buffer), "\"Ada\""},
        {"true", steps::held(true), "true"},
        {"false", steps::held(false), "false"},
        {"a char", steps::held('A'), "\"A\""},
        {"a char that is a digit", steps::held('7'), "\"7\""},
        {"an int", steps::held(-2147483647 - 1), "-2147483648"},
        {"a double", steps::held(0.1), "0.10000000000000001"},
        {"a third", steps::held(1.0 / 3.0), "0.33333333333333331"},
        {"a large double", steps::held(5565709.2351474818), "5565709.2351474818"},
        {"a vector", steps::held(std::vector<int>{1, -2}), "[1,-2]"},
        {"a grid", steps::held(std::vector<std::vector<int>>{{}, {10}}), "[[],[10]]"},
    };
    for (const Recorded &c : cases) {
        EXPECT_EQ(c.expected, c.json) << c.what;
    }
}

// Up to 1,000 cells are recorded, each one; more are recorded as null.
TEST(StepsRecorder, CellsUpToTheLimit) {
    EXPECT_EQ("[]", cellsOf(0));
    EXPECT_EQ(listOf(150), cellsOf(150));
    EXPECT_EQ(listOf(1000), cellsOf(1000));
    EXPECT_EQ("null", cellsOf(1001));
}

// A value given through the environment stands for the program's own, an empty text and a 0
// among them.
TEST(StepsRecorder, GivenValuesReplaceTheProgramsOwn) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows removes an environment variable that is set to be empty";
#else
    setGiven("stepsTestText", "");
    setGiven("stepsTestRows", "0");
    setGiven("stepsTestColumns", "20");
    EXPECT_EQ("", steps::given("stepsTestText", "quorvelantics"));
    EXPECT_EQ(0, steps::given("stepsTestRows", 3));
    EXPECT_EQ(20, steps::given("stepsTestColumns", 2));
    EXPECT_EQ("own", steps::given("stepsTestNotGiven", "own"));
    EXPECT_EQ(3, steps::given("stepsTestNotGiven", 3));
#endif
}

// A tail asked to start early keeps only the last steps, as many as the view shows: a run of
// millions of steps cannot fill memory through it.
TEST(StepsRecorder, TheTailKeepsOnlyTheLastSteps) {
    takeSteps();
    const long long head = steps::recorder.head;
    const long long tailFrom = steps::recorder.tailFrom;
    steps::recorder.head = 3;
    steps::recorder.tailFrom = 10;
    constexpr int total = 10000;
    for (int i = 0; i < total; ++i) {
        if (steps::step("test", i)) {
            steps::value("i", i);
        }
    }
    const std::size_t tailAt = steps::recorder.tailAt();
    const std::size_t oldest = steps::recorder.oldest;
    std::vector<steps::Step> kept = takeSteps();
    steps::recorder.head = head;
    steps::recorder.tailFrom = tailFrom;
    ASSERT_EQ(3 + steps::tailLimit, kept.size());
    EXPECT_EQ(3U, tailAt);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<long long>(i), kept[i].index);
    }
    // The tail, oldest first, is the last tailLimit steps, each with its own value.
    for (std::size_t i = 0; i < steps::tailLimit; ++i) {
        const steps::Step &step = kept[tailAt + (i + oldest) % steps::tailLimit];
        const long long expected = total - static_cast<long long>(steps::tailLimit - i);
        EXPECT_EQ(expected, step.index);
        EXPECT_EQ(std::to_string(expected), step.variables.at(0).second);
    }
}
