// The instrumented copies that the guide and the page step through, against the programs' own
// operations: on every small input they return the same and leave the same array, each step is on
// a line of the function it names, and the steps follow the code: a change that leaves every
// result as it was still shows in them.
#include "steps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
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
    return steps::recorder.take();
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

// The lines of a source file, from line 1.
std::vector<std::string> sourceLines(const char *path) {
    std::ifstream source(path);
    std::vector<std::string> lines{""};
    for (std::string text; std::getline(source, text);) {
        lines.push_back(text);
    }
    return lines;
}

struct ReturnsCase {
    const char *name;
    const char *source;
    const char *function;
    std::string (*run)();
};

// Each return of a stepped function holds, on its step, the value it returned: a mistake that
// changes only a result shows in the steps.
TEST(StepsFollowTheCode, EachReturnHoldsTheValueReturned) {
    const ReturnsCase cases[] = {
        {"rem-dups", REM_DUPS_SOURCE, "remDups",
         [] {
             int values[] = {10, 20, 20, 30};
             return std::to_string(traced_remDups(values, 4));
         }},
        {"last-occur, found", LAST_OCCUR_SOURCE, "lastOccur",
         [] {
             const int values[] = {1, 3, 3, 5};
             return std::to_string(traced_lastOccur(values, 4, 3));
         }},
        {"last-occur, not found", LAST_OCCUR_SOURCE, "lastOccur",
         [] {
             const int values[] = {1, 3, 3, 5};
             return std::to_string(traced_lastOccur(values, 4, 4));
         }},
        {"max-even-odd", MAX_EVEN_ODD_SOURCE, "maxEvenOdd",
         [] {
             const int values[] = {5, 10, 20, 6, 3, 8};
             return std::to_string(traced_maxEvenOdd(values, 6));
         }},
        {"factorial-digits", FACTORIAL_DIGITS_SOURCE, "digitsInFactorial",
         [] { return std::to_string(traced_digitsInFactorial(25)); }},
    };
    for (const ReturnsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = sourceLines(c.source);
        const std::string result = c.run();
        int outer = 0;
        for (const steps::Step &step : takeSteps()) {
            if (step.returned.empty()) {
                continue;
            }
            const std::string &text = lines.at(static_cast<std::size_t>(step.line));
            const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
            EXPECT_EQ("return ", text.substr(start, 7)) << text;
            if (step.function == c.function) {
                EXPECT_EQ(result, step.returned);
                ++outer;
            }
        }
        EXPECT_EQ(1, outer);
    }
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
    return takeSteps().at(0).state;
}

// Keeps other steps than the recorder's own for a test, and restores them at its end.
class Keeping {
  public:
    Keeping(long long head, long long tailFrom, long long tail)
        : head_(steps::recorder.head), tailFrom_(steps::recorder.tailFrom),
          tail_(static_cast<long long>(steps::recorder.ringSize)) {
        keep(head, tailFrom, tail);
    }
    Keeping(const Keeping &) = delete;
    Keeping &operator=(const Keeping &) = delete;
    ~Keeping() {
        steps::recorder.keep(head_, tailFrom_, tail_);
    }
    static void keep(long long head, long long tailFrom, long long tail) {
        steps::recorder.keep(head, tailFrom, tail);
    }

  private:
    long long head_;
    long long tailFrom_;
    long long tail_;
};

// A value as a step records it, by the calls that an instrumented copy makes.
template <class T> std::string held(const T &value) {
    steps::step("test", 1);
    static const char *const names[] = {"value"};
    steps::values(names, value);
    return takeSteps().at(0).variables.at(0).second;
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
        {"a tab", held(tab), "\"Ada\\u0009Lovelace\""},
        {"quotes", held(std::string("Say \"hi\"")), "\"Say \\\"hi\\\"\""},
        {"a backslash", held(std::string("C:\\new")), "\"C:\\\\new\""},
        {"a newline and DEL", held(std::string("a\nb\x7f")), "\"a\\u000ab\\u007f\""},
        {"a byte of UTF-8", held(std::string("\xc3\xa9")), "\"\\u00c3\\u00a9\""},
        {"a string with a NUL", held(withNul), "\"Ada\\u0000Lovelace\""},
        {"a buffer after a short read", held(buffer), "\"Ada\""},
        {"true", held(true), "true"},
        {"false", held(false), "false"},
        {"a char", held('A'), "\"A\""},
        {"a char that is a digit", held('7'), "\"7\""},
        {"an int", held(-2147483647 - 1), "-2147483648"},
        {"the least long long", held(-9223372036854775807LL - 1), "-9223372036854775808"},
        {"the greatest unsigned long long", held(18446744073709551615ULL), "18446744073709551615"},
        {"a char that is no ASCII", held('\xe9'), "\"\\u00e9\""},
        {"a double", held(0.1), "0.10000000000000001"},
        {"a third", held(1.0 / 3.0), "0.33333333333333331"},
        {"a large double", held(5565709.2351474818), "5565709.2351474818"},
        {"a vector", held(std::vector<int>{1, -2}), "[1,-2]"},
        {"a grid", held(std::vector<std::vector<int>>{{}, {10}}), "[[],[10]]"},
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

// A run of any length keeps its first steps and its last ones, each with its own values, and no
// more: a run of millions of steps cannot fill memory. A step of the ring that is used again
// holds only what its new step recorded.
TEST(StepsRecorder, TheHeadAndTheTailKeepTheFirstAndLastSteps) {
    const Keeping keeping(3, 3, 5);
    constexpr int total = 10000;
    for (int i = 0; i < total; ++i) {
        if (!steps::step("test", i)) {
            continue;
        }
        if (i % 7 == 0) {
            static const char *const names[] = {"i", "seventh"};
            steps::values(names, i, i / 7);
            steps::cells(&i, 1);
        } else {
            static const char *const names[] = {"i"};
            steps::values(names, i);
        }
    }
    const long long recorded = steps::recorder.total();
    const std::vector<steps::Step> kept = takeSteps();
    EXPECT_EQ(total, recorded);
    const int expected[] = {0, 1, 2, 9995, 9996, 9997, 9998, 9999};
    ASSERT_EQ(std::size(expected), kept.size());
    for (std::size_t at = 0; at < kept.size(); ++at) {
        const steps::Step &step = kept[at];
        const int i = expected[at];
        EXPECT_EQ(i, step.index);
        EXPECT_EQ(i, step.line);
        ASSERT_EQ(i % 7 == 0 ? 2U : 1U, step.variables.size()) << i;
        EXPECT_EQ(std::to_string(i), step.variables[0].second);
        EXPECT_EQ(i % 7 == 0 ? "[" + std::to_string(i) + "]" : "", step.state) << i;
    }
}

// A loop's test is a step that holds its condition and what it came to, also when the
// condition ran steps of its own, and nothing where the ring has dropped the test since.
TEST(StepsRecorder, ATestHoldsItsOutcome) {
    Keeping keeping(2, 2, 3);
    // Two tests in the head, then one in the ring whose condition runs two steps of its own.
    steps::tested(steps::test("test", 1, "a < b"), true);
    steps::tested(steps::test("test", 2, "b < c"), false);
    const long long third = steps::test("test", 3, "f(c)");
    steps::step("f", 10);
    steps::step("f", 11);
    steps::tested(third, true);
    const std::vector<steps::Step> kept = takeSteps();
    // With no head, a test whose condition runs as many steps as the ring holds, which push it
    // out.
    keeping.keep(0, 0, 3);
    const long long dropped = steps::test("test", 4, "g(d)");
    steps::step("g", 20);
    steps::step("g", 21);
    steps::step("g", 22);
    steps::tested(dropped, false);
    const std::vector<steps::Step> after = takeSteps();
    ASSERT_EQ(5U, kept.size());
    const std::pair<std::string, int> tests[] = {{"a < b", 1}, {"b < c", 0}, {"f(c)", 1}};
    for (std::size_t at = 0; at < 3; ++at) {
        EXPECT_EQ(tests[at].first, kept[at].test);
        EXPECT_EQ(tests[at].second, kept[at].holds);
    }
    EXPECT_EQ(-1, kept[3].holds);
    EXPECT_EQ("", kept[4].test);
    ASSERT_EQ(3U, after.size());
    for (std::size_t at = 0; at < 3; ++at) {
        EXPECT_EQ("g", after[at].function);
        EXPECT_EQ(-1, after[at].holds);
    }
}

namespace {

// A function as instrument.py writes one, whose return expression runs a step of its own first.
int halvedAfterAStep(double value) {
    steps::step("halved", 1);
    return steps::Returning().of((steps::step("inner", 2), value / 2));
}

bool positive(int value) {
    steps::step("positive", 3);
    return steps::Returning().of(value);
}

// A stream buffer that takes nothing: a write to it fails.
class Refusing : public std::streambuf {
  protected:
    int_type overflow(int_type) override {
        return traits_type::eof();
    }
};

} // namespace

// A return statement's step holds the value returned, converted to the function's return type
// as the caller gets it, and the index of the step after it was returned, also when the
// expression ran steps of its own; nothing where the step is not kept, or where the ring has
// dropped it since.
TEST(StepsRecorder, AReturnHoldsTheValueReturned) {
    Keeping keeping(4, 4, 2);
    EXPECT_EQ(3, halvedAfterAStep(7.0));
    EXPECT_TRUE(positive(-2));
    EXPECT_FALSE(positive(0));
    std::vector<steps::Step> kept = takeSteps();
    ASSERT_EQ(4U, kept.size());
    const std::tuple<std::string, std::string, long long> expected[] = {
        {"halved", "3", 2}, {"inner", "", 0}, {"positive", "true", 3}, {"positive", "false", 4}};
    for (std::size_t at = 0; at < kept.size(); ++at) {
        EXPECT_EQ(std::get<0>(expected[at]), kept[at].function);
        EXPECT_EQ(std::get<1>(expected[at]), kept[at].returned) << at;
        EXPECT_EQ(std::get<2>(expected[at]), kept[at].through) << at;
    }
    // The return's step is pushed out of a ring of two by the expression's step and the next.
    keeping.keep(0, 0, 2);
    EXPECT_EQ(5, halvedAfterAStep(10.0));
    steps::step("after", 4);
    kept = takeSteps();
    ASSERT_EQ(2U, kept.size());
    EXPECT_EQ("", kept[0].returned);
    EXPECT_EQ("", kept[1].returned);
    // Not kept at all: the value is returned all the same.
    keeping.keep(0, -1, 0);
    EXPECT_EQ(1, halvedAfterAStep(2.5));
    EXPECT_TRUE(takeSteps().empty());
}

// A statement's step holds what it wrote, byte for byte, to the stream the instrumented copy
// names; the stream writes what it would, and is left with its own buffer and state. A stream
// that fails writes nothing and keeps its failure, and a step that is not kept holds nothing.
TEST(StepsRecorder, AWriteHoldsWhatItsStatementWrote) {
    Keeping keeping(8, 8, 2);
    std::ostringstream out;
    std::streambuf *const own = out.rdbuf();
    steps::step("write", 1);
    steps::Writing(1).on(out) << 42 << ' ' << std::string("a\0b", 3);
    steps::step("write", 2);
    steps::Writing(2).on(out).write("xy", 2).put('z');
    out.setstate(std::ios_base::failbit);
    steps::step("write", 3);
    steps::Writing(1).on(out) << "lost";
    EXPECT_TRUE(out.fail());
    out.clear();
    Refusing refusing;
    std::ostream refused(&refusing);
    steps::step("write", 4);
    steps::Writing(1).on(refused) << "refused";
    EXPECT_TRUE(refused.bad());
    EXPECT_EQ(&refusing, refused.rdbuf());
    EXPECT_EQ(own, out.rdbuf());
    EXPECT_EQ(std::string("42 a\0bxyz", 9), out.str());
    const std::vector<steps::Step> kept = takeSteps();
    ASSERT_EQ(4U, kept.size());
    EXPECT_EQ(std::string("42 a\0b", 6), kept[0].out);
    EXPECT_EQ(1, kept[0].through);
    EXPECT_EQ("", kept[0].err);
    EXPECT_EQ("xyz", kept[1].err);
    EXPECT_EQ("", kept[1].out);
    EXPECT_EQ("", kept[2].out);
    EXPECT_EQ("", kept[3].out);
    keeping.keep(0, -1, 0);
    steps::step("write", 5);
    steps::Writing(1).on(out) << "!";
    EXPECT_EQ(std::string("42 a\0bxyz!", 10), out.str());
    EXPECT_EQ(own, out.rdbuf());
    EXPECT_TRUE(takeSteps().empty());
}

// A long run tells how far it has got, every progressEvery steps, and its count is exact.
TEST(StepsRecorder, ReportsProgressAndCountsEveryStep) {
    const Keeping keeping(2, 2, 2);
    std::FILE *progress = std::tmpfile();
    ASSERT_NE(nullptr, progress);
    steps::recorder.progress = progress;
    const long long total = 2 * steps::progressEvery + 5;
    for (long long i = 0; i < total; ++i) {
        steps::step("test", 1);
    }
    steps::recorder.progress = nullptr;
    EXPECT_EQ(total, steps::recorder.total());
    const std::vector<steps::Step> kept = takeSteps();
    std::rewind(progress);
    char text[64] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, progress);
    std::fclose(progress);
    EXPECT_EQ(std::to_string(steps::progressEvery) + "\n" +
                  std::to_string(2 * steps::progressEvery) + "\n",
              std::string(text, length));
    ASSERT_EQ(4U, kept.size());
    EXPECT_EQ(total - 1, kept.back().index);
}

// A run told the start of its tail while it goes keeps the steps from there; told too late, after
// that step, it keeps none.
TEST(StepsRecorder, TakesTheTailsStartFromTheControl) {
    struct Case {
        long long from;
        std::vector<long long> kept;
    };
    const long long total = 2 * steps::progressEvery + 10;
    const Case cases[] = {
        {total - 3, {0, 1, total - 3, total - 2, total - 1}},
        {steps::progressEvery + 5, {0, 1, total - 3, total - 2, total - 1}},
        {steps::progressEvery - 1, {0, 1}},
    };
    for (const Case &c : cases) {
        const Keeping keeping(2, -1, 3);
        std::FILE *control = std::tmpfile();
        ASSERT_NE(nullptr, control);
        std::fprintf(control, "%lld\n", c.from);
        steps::recorder.control = control;
        for (long long i = 0; i < total; ++i) {
            if (steps::step("test", 1)) {
                static const char *const names[] = {"i"};
                steps::values(names, i);
            }
        }
        steps::recorder.control = nullptr;
        std::fclose(control);
        std::vector<long long> kept;
        for (const steps::Step &step : takeSteps()) {
            kept.push_back(step.index);
            EXPECT_EQ(std::to_string(step.index), step.variables.at(0).second);
        }
        EXPECT_EQ(c.kept, kept) << "from " << c.from;
    }
}

namespace {

// The record that a program writes when it ends, as the page reads it: the steps in all, the
// head's, where its last steps start, and each step's index.
struct Written {
    long long total = -1;
    long long head = -1;
    long long tailFrom = -1;
    std::vector<long long> indices;
};

Written writtenIn(const std::string &path) {
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    Written written;
    const auto field = [&text](const char *name) {
        std::smatch found;
        const std::regex pattern(std::string("\"") + name + "\":(-?\\d+)");
        return std::regex_search(text, found, pattern) ? std::stoll(found[1]) : -2;
    };
    written.total = field("total");
    written.head = field("head");
    written.tailFrom = field("tailFrom");
    const std::regex index("\"index\":(\\d+)");
    for (auto at = std::sregex_iterator(text.begin(), text.end(), index);
         at != std::sregex_iterator(); ++at) {
        written.indices.push_back(std::stoll((*at)[1]));
    }
    return written;
}

void setEnvironment(const char *name, const char *value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

} // namespace

// The record's tailFrom is the index of the first step of its tail, whatever STEPS_TAIL_FROM
// asked for: the page runs a long run a second time for its last steps, and takes them only where
// the second run's tailFrom is where it asked them to start; else it runs a third time.
TEST(StepsRecorder, TheRecordsTailFromIsItsFirstStepAfterTheHead) {
#if !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "the record is written as a program ends, here in a child process";
#else
    struct Case {
        const char *what;
        long long head;
        long long from;
        long long tail;
        long long tailFrom;
        std::vector<long long> indices;
    };
    constexpr long long total = 50;
    const Case cases[] = {
        {"from below the head", 3, 1, 4, 46, {0, 1, 2, 46, 47, 48, 49}},
        {"from the head", 3, 3, 4, 46, {0, 1, 2, 46, 47, 48, 49}},
        {"from above the head", 3, 10, 4, 46, {0, 1, 2, 46, 47, 48, 49}},
        {"the page's second run", 0, 46, 4, 46, {46, 47, 48, 49}},
        {"a tail that ends before the ring is full", 3, 47, 4, 47, {0, 1, 2, 47, 48, 49}},
        {"from past the end", 3, 60, 4, total, {0, 1, 2}},
        {"no tail", 3, -1, 0, total, {0, 1, 2}},
    };
    const std::string path = ::testing::TempDir() + "steps_test_record.json";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        EXPECT_EXIT(
            {
                steps::recorder.keep(c.head, c.from, c.tail);
                for (long long i = 0; i < total; ++i) {
                    steps::step("test", 1);
                }
                setEnvironment("STEPS_OUT", path.c_str());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        const Written written = writtenIn(path);
        EXPECT_EQ(total, written.total);
        EXPECT_EQ(std::min(c.head, total), written.head);
        EXPECT_EQ(c.tailFrom, written.tailFrom);
        EXPECT_EQ(c.indices, written.indices);
    }
    std::remove(path.c_str());
#endif
}

// The record gives a step's value returned as JSON, and what it wrote as a string of its bytes,
// with the index of the step after them where the statement ran steps of its own; a step that
// returned and wrote nothing has none of them.
TEST(StepsRecorder, TheRecordHoldsWhatAStepReturnedAndWrote) {
#if !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "the record is written as a program ends, here in a child process";
#else
    const std::string path = ::testing::TempDir() + "steps_test_returns.json";
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
            steps::recorder.keep(5, -1, 0);
            steps::step("plain", 1);
            std::ostringstream out;
            steps::step("written", 2);
            steps::Writing(1).on(out) << "a\nb";
            steps::step("written", 3);
            steps::Writing(2).on(out) << '!';
            steps::step("returns", 4);
            const long long returned = steps::Returning().of((steps::step("inner", 5), 7));
            setEnvironment("STEPS_OUT", path.c_str());
            std::exit(returned == 7 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // Each step's text, from its index to the next one's.
    std::vector<std::string> steps;
    const std::string start = "{\"index\":";
    for (std::size_t at = text.find(start); at != std::string::npos;) {
        const std::size_t next = text.find(start, at + 1);
        steps.push_back(text.substr(at, next - at));
        at = next;
    }
    ASSERT_EQ(5U, steps.size()) << text;
    for (const std::size_t at : {0U, 4U}) {
        for (const char *field : {"\"returns\"", "\"out\"", "\"err\"", "\"through\""}) {
            EXPECT_EQ(std::string::npos, steps[at].find(field)) << steps[at];
        }
    }
    EXPECT_NE(std::string::npos, steps[1].find(",\"out\":\"a\\u000ab\"}")) << steps[1];
    EXPECT_NE(std::string::npos, steps[2].find(",\"err\":\"!\"}")) << steps[2];
    EXPECT_NE(std::string::npos, steps[3].find(",\"returns\":7,\"through\":5}")) << steps[3];
    std::remove(path.c_str());
#endif
}
