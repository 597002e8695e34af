// Runs the real programs on a few hundred generated inputs each, valid and invalid, and checks
// every run against the console model: random token streams, counts that lie, odd blanks, signs,
// out-of-range numbers and truncated input.
#include "console_model.hpp"
#include "process.hpp"
#include "text_mode.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Generates random console input and checks what the real programs do with it against a model of
// each. A ModelCase ties a program to the generator method that writes its input and to the
// function that judges a run. The test draws all inputs first, then collects the runs, either in a
// process each or together through a batch runner, and finally judges them by index, so runs must
// stay in the order of the inputs. All draws come from one random engine, so adding, removing or
// reordering a draw changes every input after it.
class InputGenerator {
  public:
    explicit InputGenerator(unsigned seed) : random_(seed) {}

    // Gives 0 to limit - 1. The limit must be at least 1, because the distribution has no valid
    // range for 0; callers check for empty strings and vectors first.
    int below(int limit) {
        return std::uniform_int_distribution<int>(0, limit - 1)(random_);
    }

    std::string blank() {
        // The plain space is listed three times, so it comes up in 3 of 10 draws.
        static const std::vector<std::string> blanks = {" ",    " ",  " ",  "\n",  "\t",
                                                        "\r\n", "\v", "\f", "   ", "\n\n"};
        return blanks[static_cast<std::size_t>(below(static_cast<int>(blanks.size())))];
    }

    // A quarter of the values lie from -10 to 10, a quarter are INT_MIN or INT_MAX, and the rest
    // come from the whole int range.
    int value() {
        switch (below(4)) {
        case 0:
            return below(21) - 10;
        case 1:
            return below(2) == 0 ? INT_MIN : INT_MAX;
        default:
            return std::uniform_int_distribution<int>(INT_MIN, INT_MAX)(random_);
        }
    }

    std::string numberText(long long number) {
        std::string text = std::to_string(number);
        if (below(8) == 0 && number >= 0) {
            text = "+" + text;
        } else if (below(8) == 0) {
            // The zeros go after a minus sign, so -5 becomes -005 and 7 becomes 007: the spelling
            // changes but the number does not.
            text.insert(number < 0 ? 1 : 0, "00");
        }
        return text;
    }

    // Something that is not a valid int where a number is expected.
    std::string badToken() {
        // Besides malformed text this holds the first number beyond each end of the int range, and
        // one too large even for 64 bits.
        static const std::vector<std::string> bad = {"x",
                                                     "-",
                                                     "+",
                                                     "--5",
                                                     "+-1",
                                                     "abc",
                                                     "\xff\xfe",
                                                     "#",
                                                     "2147483648",
                                                     "-2147483649",
                                                     "99999999999999999999",
                                                     ".5",
                                                     "e5"};
        return bad[static_cast<std::size_t>(below(static_cast<int>(bad.size())))];
    }

    // A number that is usually valid and sometimes not.
    std::string token(long long number) {
        return below(25) == 0 ? badToken() : numberText(number);
    }

    // A count, then values (sorted or not), then extra tokens; the count may lie either way.
    std::string arrayInput(int extraTokens) {
        const int length = below(12);
        std::vector<int> values(static_cast<std::size_t>(length));
        for (int &v : values) {
            // Two thirds of the values lie from -3 to 3, so that duplicates are common among at
            // most 11 values.
            v = below(3) == 0 ? value() : below(7) - 3;
        }
        if (below(3) != 0) {
            std::sort(values.begin(), values.end());
        }
        int count = length;
        if (below(5) == 0) {
            // A count too large by 1 to 3 makes the program take the extra tokens as values or run
            // out of input.
            count = length + 1 + below(3);
        } else if (below(5) == 0) {
            // A count too small leaves values over, which the program then meets where it expects
            // what follows the array. The result is held at 0, so negative counts come only from
            // the branch below.
            count = std::max(0, length - 1 - below(3));
        } else if (below(20) == 0) {
            count = -1 - below(5);
        }
        std::string input = blank() + token(count);
        for (const int v : values) {
            input += blank() + token(v);
        }
        for (int i = 0; i < extraTokens; ++i) {
            // Half of the extra tokens repeat a value of the array, so a search often has
            // something to find. The check for an empty array must come before below(length),
            // which needs a length of at least 1.
            input += blank() + token(below(2) == 0 && !values.empty()
                                         ? values[static_cast<std::size_t>(below(length))]
                                         : value());
        }
        return maybeTruncated(input + (below(2) == 0 ? blank() : ""));
    }

    std::string factorialInput() {
        const int cases = below(8);
        int declared = cases;
        if (below(5) == 0) {
            declared = cases + 1 + below(2);
        } else if (below(20) == 0) {
            declared = -1 - below(3);
        }
        std::string input = blank() + token(declared);
        for (int i = 0; i < cases; ++i) {
            // A quarter of the numbers lie from -10 to 10, which brings in negative ones; the
            // others run from 0 up to and including modelFactorialLimit.
            input +=
                blank() + token(below(4) == 0 ? below(21) - 10 : below(modelFactorialLimit + 1));
        }
        return maybeTruncated(input + blank());
    }

    std::string nameInput() {
        std::string input;
        const int length = below(40);
        for (int i = 0; i < length; ++i) {
            // One character in six may be any byte, including a zero byte or a line end in the
            // middle of the name.
            input +=
                below(6) == 0 ? static_cast<char>(below(256)) : static_cast<char>('a' + below(26));
        }
        // One time in four no line end is added, so the name ends with the input or runs on into
        // "second line".
        if (below(4) != 0) {
            input += below(3) == 0 ? "\r\n" : "\n";
        }
        if (below(2) == 0) {
            input += "second line\n";
        }
        return input;
    }

  private:
    std::string maybeTruncated(const std::string &input) {
        if (input.empty() || below(6) != 0) {
            return input;
        }
        // The cut keeps 0 to size - 1 characters, so it always removes something and may fall
        // inside a number, turning 123 into 12.
        return input.substr(0, static_cast<std::size_t>(below(static_cast<int>(input.size()))));
    }

    std::mt19937 random_;
};

// Both members are plain function pointers, which lambdas without captures convert to. The
// mismatch function returns an empty string for a correct run.
struct ModelCase {
    std::string program;
    std::string (*generate)(InputGenerator &);
    std::string (*mismatch)(std::string_view, const ProgramRun &);
};

void PrintTo(const ModelCase &c, std::ostream *os) {
    *os << c.program;
}

class ModelComparison : public testing::TestWithParam<ModelCase> {};

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    // An unset variable gives a null pointer, from which a std::string must not be built; it is
    // treated like an empty one.
    return value != nullptr ? value : "";
}

// The runs of another build of the program (CONSOLE_TEST_PROGRAMS) all in one process of the
// batch runner that CONSOLE_TEST_BATCH names, which the runner (CONSOLE_TEST_RUNNER) runs: a
// process per case would cost more than the cases themselves. Files carry the cases there and
// the results back; see tests/web/run-cases.mjs.
std::vector<ProgramRun> runInOneProcess(const std::string &program,
                                        const std::vector<std::string> &inputs) {
    const std::string build = otherBuildOf(program);
    // The clock reading goes into the file names, so that runs started at different times do not
    // share files.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string files = testing::TempDir() + "model-" + program + "-" + std::to_string(stamp);
    {
        // Binary mode keeps line ends as generated. The enclosing block closes the file, and so
        // writes out its buffer, before the batch runner reads it.
        std::ofstream cases(files + ".cases", std::ios::binary);
        for (const std::string &input : inputs) {
            // The length goes first because an input can contain any byte, line ends included, so
            // no separator could mark its end.
            cases << input.size() << '\n' << input;
        }
    }
    const ProcessResult batch = runProcess(
        programRunner(), "",
        {environment("CONSOLE_TEST_BATCH"), build, files + ".cases", files + ".results"});
    std::vector<ProgramRun> runs;
    // This must be EXPECT, as a fatal assertion cannot be used in a function that returns a value.
    EXPECT_EQ(0, batch.status) << batch.err;
    std::ifstream results(files + ".results", std::ios::binary);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        int status = 0;
        std::size_t outLength = 0;
        std::size_t errLength = 0;
        // A result is three numbers, one line end, then the two outputs at exactly the given
        // lengths. get() takes that line end, which would otherwise become the first byte of the
        // output. After a malformed result the position in the file is unknown, so reading stops.
        if (!(results >> status >> outLength >> errLength) || results.get() != '\n') {
            ADD_FAILURE() << "the batch runner gave " << i << " results of " << inputs.size();
            break;
        }
        std::string out(outLength, '\0');
        std::string err(errLength, '\0');
        results.read(out.data(), static_cast<std::streamsize>(outLength));
        results.read(err.data(), static_cast<std::streamsize>(errLength));
        runs.push_back({out, err, status});
    }
    // Windows does not normally delete a file that is still open, so the stream is closed first.
    results.close();
    std::filesystem::remove(files + ".cases");
    std::filesystem::remove(files + ".results");
    return runs;
}

ProgramRun runAlone(const std::string &program, const std::string &input) {
    const ProcessResult result = runProcess(std::string(PROGRAM_DIR) + "/" + program, input);
    return {result.out, result.err, result.status};
}

// The program's runs on `inputs`, each in a process of its own unless a batch runner is given.
// The batch runner's first runs must be what processes of their own give.
std::vector<ProgramRun> runAll(const std::string &program, const std::vector<std::string> &inputs) {
    std::vector<ProgramRun> runs;
    if (!programRunner().empty() && !environment("CONSOLE_TEST_BATCH").empty()) {
        runs = runInOneProcess(program, inputs);
        // The batch may have given fewer results than inputs, so the loop is bounded by the runs
        // as well as by 20.
        for (std::size_t i = 0; i < std::min<std::size_t>(runs.size(), 20); ++i) {
            const ProgramRun alone = runAlone(program, inputs[i]);
            EXPECT_EQ(alone.out, runs[i].out) << testing::PrintToString(inputs[i]);
            EXPECT_EQ(alone.err, runs[i].err) << testing::PrintToString(inputs[i]);
            EXPECT_EQ(alone.status, runs[i].status) << testing::PrintToString(inputs[i]);
        }
        return runs;
    }
    runs.reserve(inputs.size());
    for (const std::string &input : inputs) {
        runs.push_back(runAlone(program, input));
    }
    return runs;
}

} // namespace

TEST_P(ModelComparison, EveryGeneratedRunKeepsTheContract) {
    const ModelCase &c = GetParam();
    // Each program's test starts its own generator from the same seed, so a failure can be
    // repeated and does not depend on which other tests ran.
    InputGenerator generator(20261222);
    std::vector<std::string> inputs(300);
    for (std::string &input : inputs) {
        input = c.generate(generator);
    }
    const std::vector<ProgramRun> runs = runAll(c.program, inputs);
    // A shortened batch must end the test here, since the loop below indexes both vectors
    // together.
    ASSERT_EQ(inputs.size(), runs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ASSERT_EQ("", c.mismatch(asRead(inputs[i]), runs[i]))
            << "input " << testing::PrintToString(inputs[i]);
    }
}

// rem-dups gets 0 to 2 tokens after its array; last-occur gets at least one, to serve as its key,
// and sometimes another after it.
INSTANTIATE_TEST_SUITE_P(
    Programs, ModelComparison,
    testing::Values(
        ModelCase{"rem-dups", [](InputGenerator &g) { return g.arrayInput(g.below(3)); },
                  remDupsMismatch},
        ModelCase{"last-occur", [](InputGenerator &g) { return g.arrayInput(1 + g.below(2)); },
                  lastOccurMismatch},
        ModelCase{"factorial-digits", [](InputGenerator &g) { return g.factorialInput(); },
                  factorialDigitsMismatch},
        ModelCase{"name-echo", [](InputGenerator &g) { return g.nameInput(); }, nameEchoMismatch}));

// The model must notice a wrong run, or the comparison above proves nothing.
TEST(ConsoleModel, RejectsRunsThatBreakTheContract) {
    EXPECT_EQ("", remDupsMismatch("3 1 1 2", {"21 2 2 ", "", 0}));
    // Differs from the accepted run above only in the missing blank at the end.
    EXPECT_NE("", remDupsMismatch("3 1 1 2", {"21 2 2", "", 0}));
    EXPECT_NE("", remDupsMismatch("3 1 1", {"", "rem-dups: oops\n", 1}));
    EXPECT_EQ("",
              lastOccurMismatch("3 1 2 2 2", {"Enter the element you want to search:2", "", 0}));
    // Position 1 does hold the key 2, but position 2 holds it as well and is the last.
    EXPECT_NE("",
              lastOccurMismatch("3 1 2 2 2", {"Enter the element you want to search:1", "", 0}));
    // The values 2 1 2 are unsorted, yet position 1 holds a 1, so it cannot be an answer for the
    // key 2.
    EXPECT_NE("",
              lastOccurMismatch("3 2 1 2 2", {"Enter the element you want to search:1", "", 0}));
    EXPECT_EQ("", factorialDigitsMismatch("2 0 -1", {asWritten("1\n0\n"), "", 0}));
    EXPECT_NE("", factorialDigitsMismatch("2 0 -1", {"1\n0", "", 0}));
    EXPECT_NE("", nameEchoMismatch("a b\nc", {"Enter your nameEnter your name is a b\n", "", 0}));
}
