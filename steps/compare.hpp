// The main of a program's step build, around its instrumented copies (steps/instrument.py): the
// program as written, or a learner's version, and in the page's build each of the program's
// common mistakes too, each with a prefix of its own (--rename, and main defined as PREFIXmain)
// so that they link side by side. The build writes a main that hands them to run():
//   with nothing set, it runs the first copy's main, as the program itself runs;
//   STEPS_VARIANT=K picks the K-th copy instead, counted from 0;
//   STEPS_DATA=1 runs left-rotate's or max-even-odd's operation once on the whitespace-separated
//   integers of standard input, which the page has checked, in place of main's built-in array,
//   and writes what it gave as main writes it;
//   STEPS_COMPARE names a file that gets a line of JSON for each of the program's small inputs,
//   in the order of size, and then for each of its random ones, as soon as the copy has run it:
//   { input, status, out, err, random }, the input as the step view takes it, main's exit status
//   and the bytes it wrote to standard output and standard error, or what the operation gave,
//   written as main writes it, and random true for a random input.
// The page runs the set with the program as written and with a version, and compares.
#pragma once

#include "steps.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <limits>
#include <new>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace compare {

struct Variant {
    int (*program)(); // the copy's main
    void (*rotate)(int values[], int count) = nullptr;
    int (*longestRun)(const int values[], int count) = nullptr;
};

// One input: standard input's bytes, the values main is given in place of its own, or the array
// for the operation; `shown` is the input as the step view takes it, and `random` tells one of
// the random inputs from the small ones.
struct Input {
    std::string shown;
    std::vector<std::pair<std::string, std::string>> given;
    std::vector<int> array;
    bool isArray = false;
    bool random = false;
};

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

inline std::string joined(const std::vector<int> &values) {
    std::string text;
    for (const int value : values) {
        text += (text.empty() ? "" : " ") + std::to_string(value);
    }
    return text;
}

// Every nondecreasing array of LENGTH values from VALUES, which are in increasing order.
inline void sortedArrays(std::size_t length, const std::vector<int> &values, std::size_t from,
                         std::vector<int> &prefix, std::vector<std::vector<int>> &all) {
    if (prefix.size() == length) {
        all.push_back(prefix);
        return;
    }
    for (std::size_t at = from; at < values.size(); ++at) {
        prefix.push_back(values[at]);
        sortedArrays(length, values, at, prefix, all);
        prefix.pop_back();
    }
}

inline std::vector<std::vector<int>> sortedUpTo(std::size_t longest,
                                                const std::vector<int> &values) {
    std::vector<std::vector<int>> all;
    std::vector<int> prefix;
    for (std::size_t length = 0; length <= longest; ++length) {
        sortedArrays(length, values, 0, prefix, all);
    }
    return all;
}

// Every array of LENGTH values from VALUES, in any order.
inline std::vector<std::vector<int>> everyArray(std::size_t length,
                                                const std::vector<int> &values) {
    std::vector<std::vector<int>> all{{}};
    for (std::size_t at = 0; at < length; ++at) {
        std::vector<std::vector<int>> longer;
        for (const auto &prefix : all) {
            for (const int value : values) {
                longer.push_back(prefix);
                longer.back().push_back(value);
            }
        }
        all = std::move(longer);
    }
    return all;
}

inline Input console(std::string bytes) {
    Input input;
    input.shown = std::move(bytes);
    return input;
}

inline Input givenAs(std::string shown, std::vector<std::pair<std::string, std::string>> given) {
    Input input;
    input.shown = std::move(shown);
    input.given = std::move(given);
    return input;
}

inline Input array(std::vector<int> values) {
    Input input;
    input.shown = joined(values);
    input.array = std::move(values);
    input.isArray = true;
    return input;
}

inline std::string counted(const std::vector<int> &values) {
    return std::to_string(values.size()) + "\n" + joined(values) + "\n";
}

constexpr int least = std::numeric_limits<int>::min();
constexpr int greatest = std::numeric_limits<int>::max();

// The random inputs come from splitmix64 with a fixed seed, so that every comparison, in the
// page and natively, tries the same ones, and a version that parts on one parts there again.
// No standard distribution would do: each library maps the generator's numbers its own way.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = state_ += 0x9e3779b97f4a7c15U;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
        return z ^ (z >> 31);
    }

    // A whole number from LOW to HIGH, both included; the bias of the remainder is below 2^-31.
    long long between(long long low, long long high) {
        const auto span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<long long>(next() % span);
    }

    int anyInt() {
        return static_cast<int>(between(least, greatest));
    }

    // An int from the whole range, with its ends, the values about 0 and the small ones far more
    // often than their share, as a mistake lives there.
    int value() {
        static constexpr int edges[] = {least, least + 1, -1, 0, 1, greatest - 1, greatest};
        switch (between(0, 7)) {
        case 0:
            return edges[static_cast<std::size_t>(between(0, std::ssize(edges) - 1))];
        case 1:
            return static_cast<int>(between(-100, 100));
        default:
            return anyInt();
        }
    }

    // COUNT sizes from 1 to LARGEST, in increasing order, the last of them LARGEST: each the
    // least of three drawn at random, so that most are small, which the two builds run fast, and
    // two in five are over a quarter of LARGEST.
    std::vector<std::size_t> sizes(std::size_t count, long long largest) {
        std::vector<std::size_t> all;
        for (std::size_t at = 0; at < count; ++at) {
            const long long least3 = std::min(
                {between(0, largest - 1), between(0, largest - 1), between(0, largest - 1)});
            all.push_back(static_cast<std::size_t>(least3 + 1));
        }
        std::sort(all.begin(), all.end());
        all.back() = static_cast<std::size_t>(largest);
        return all;
    }

  private:
    std::uint64_t state_;
};

// How many random inputs each program tries, and how large they grow: as long an array and as
// long a text as the step view takes, where Step both shows the input.
constexpr std::size_t randomArrays = 500;
constexpr long long largestArray = 1000;
constexpr std::size_t randomCases = 100;
constexpr std::size_t randomTexts = 200;
constexpr long long largestText = 1000;

// A sorted array of SIZE values: from the whole range, where equal neighbours are rare, or from
// a window of about SIZE values anywhere in it, full of runs of equal values.
inline std::vector<int> sortedRandom(Random &random, std::size_t size) {
    std::vector<int> values(size);
    if (random.between(0, 1) == 0) {
        for (int &value : values) {
            value = random.value();
        }
    } else {
        const long long width = random.between(0, static_cast<long long>(size));
        const long long low = random.between(least, greatest - width);
        for (int &value : values) {
            value = static_cast<int>(random.between(low, low + width));
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

// A key for VALUES: one of them, one beside one of them, below or above them all, an end of the
// int range or any int.
inline int keyFor(Random &random, const std::vector<int> &values) {
    const auto at =
        static_cast<std::size_t>(random.between(0, static_cast<long long>(values.size()) - 1));
    const long long near = values[at] + random.between(-1, 1);
    switch (random.between(0, 5)) {
    case 0:
        return values[at];
    case 1:
        return static_cast<int>(std::clamp<long long>(near, least, greatest));
    case 2:
        return values.front() == least ? least : values.front() - 1;
    case 3:
        return values.back() == greatest ? greatest : values.back() + 1;
    case 4:
        return random.between(0, 1) == 0 ? least : greatest;
    default:
        return random.value();
    }
}

// An array of SIZE values from the whole range whose neighbours alternate in parity, always,
// mostly or at random, and so hold runs of any length.
inline std::vector<int> parityRandom(Random &random, std::size_t size) {
    const long long alternates = random.between(0, 2); // in every 10: 10, 9 or at random
    std::vector<int> values;
    for (std::size_t at = 0; at < size; ++at) {
        int value = random.value();
        if (at > 0 && alternates < 2) {
            const bool alternate = random.between(0, 9) < 10 - alternates;
            const bool odd = (values.back() & 1) != 0;
            // Flipping the lowest bit changes the parity of every int, the negative ones too.
            if (((value & 1) != 0) == (alternate ? odd : !odd)) {
                value ^= 1;
            }
        }
        values.push_back(value);
    }
    return values;
}

// A character's UTF-8 bytes.
inline std::string utf8(std::uint32_t code) {
    std::string bytes;
    const auto byte = [&bytes](std::uint32_t b) { bytes += static_cast<char>(b); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xc0 | (code >> 6));
        byte(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        byte(0xe0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3f));
        byte(0x80 | (code & 0x3f));
    } else {
        byte(0xf0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3f));
        byte(0x80 | ((code >> 6) & 0x3f));
        byte(0x80 | (code & 0x3f));
    }
    return bytes;
}

// A character that is no NUL: mostly ASCII, else a control character, one of two, three or four
// bytes in UTF-8.
inline std::string character(Random &random) {
    switch (random.between(0, 9)) {
    case 0:
        return utf8(static_cast<std::uint32_t>(random.between(1, 0x1f)));
    case 1:
        return utf8(static_cast<std::uint32_t>(random.between(0x80, 0x7ff)));
    case 2: {
        const auto code = static_cast<std::uint32_t>(random.between(0x800, 0xfffd - 0x800));
        return utf8(code >= 0xd800 ? code + 0x800 : code); // no surrogate
    }
    case 3:
        return utf8(static_cast<std::uint32_t>(random.between(0x10000, 0x10ffff)));
    default:
        return utf8(static_cast<std::uint32_t>(random.between(0x20, 0x7e)));
    }
}

// The small inputs of PROGRAM, the edges of its input among them, in the order of size, and then
// its random ones, in the order of size too.
inline std::vector<Input> inputsOf(std::string_view program) {
    std::vector<Input> inputs;
    std::vector<Input> randoms;
    Random random(0x5eed0f5e75U);
    // Counts and values that the program refuses: missing, below zero, not a number, outside
    // the int range, or not backed by the input.
    const bool counts = program == "rem-dups" || program == "last-occur";
    if (counts) {
        for (const char *text : {"", "-1\n", "-2147483648\n", "x\n", "2147483648\n", "2\n1\n",
                                 "1\n2147483648\n", "1\n-2147483649\n", "2\n1 x\n"}) {
            inputs.push_back(console(text));
        }
    }
    if (program == "rem-dups") {
        for (const auto &values : sortedUpTo(8, {least, -1, 0, 1, greatest})) {
            inputs.push_back(console(counted(values)));
        }
        for (const std::size_t size : random.sizes(randomArrays, largestArray)) {
            randoms.push_back(console(counted(sortedRandom(random, size))));
        }
    } else if (program == "last-occur") {
        for (const char *text : {"1\n0\n", "1\n0\nx\n", "1\n0\n2147483648\n"}) {
            inputs.push_back(console(text));
        }
        // Keys below, between, equal to and above the values, and at the ends of the range.
        for (const auto &values : sortedUpTo(6, {least, -2, 0, 2, greatest})) {
            for (const int key : {least, -3, -2, -1, 0, 1, 2, 3, greatest}) {
                inputs.push_back(console(counted(values) + std::to_string(key) + "\n"));
            }
        }
        for (const std::size_t size : random.sizes(randomArrays, largestArray)) {
            const std::vector<int> values = sortedRandom(random, size);
            randoms.push_back(
                console(counted(values) + std::to_string(keyFor(random, values)) + "\n"));
        }
    } else if (program == "left-rotate") {
        // Distinct values, which show where each one went, and every short array of the values
        // at the edges of the range and about 0, equal neighbours among them.
        for (std::size_t length = 0; length <= 8; ++length) {
            std::vector<int> distinct;
            for (int i = 1; i <= static_cast<int>(length); ++i) {
                distinct.push_back(i * 10 + i);
            }
            inputs.push_back(array(distinct));
            if (length > 0 && length <= 4) {
                for (auto &values : everyArray(length, {least, -1, 0, 1, greatest})) {
                    inputs.push_back(array(std::move(values)));
                }
            }
        }
        for (const std::size_t size : random.sizes(randomArrays, largestArray)) {
            std::vector<int> values(size);
            for (int &value : values) {
                value = random.value();
            }
            randoms.push_back(array(std::move(values)));
        }
    } else if (program == "max-even-odd") {
        // Every pattern of parities up to 8 values, its values all positive, all negative, whose
        // remainders are negative, and of alternating signs either way; then every short array
        // of odd and even values of either sign, 0 and the ends of the range.
        for (std::size_t length = 0; length <= 8; ++length) {
            for (unsigned pattern = 0; pattern < (1U << length); ++pattern) {
                for (const int signs : {0, 1, 2, 3}) {
                    std::vector<int> values(length);
                    for (std::size_t i = 0; i < length; ++i) {
                        const bool negative =
                            signs == 1 ||
                            (signs >= 2 && (i + static_cast<std::size_t>(signs)) % 2 == 1);
                        const int magnitude =
                            2 * static_cast<int>(i + 1) + static_cast<int>((pattern >> i) & 1U);
                        values[i] = negative ? -magnitude : magnitude;
                    }
                    inputs.push_back(array(values));
                    if (length == 0 || (length == 1 && signs == 1)) {
                        break;
                    }
                }
            }
            if (length > 0 && length <= 4) {
                for (auto &values : everyArray(length, {least, -3, -2, 0, 1, 2, greatest})) {
                    inputs.push_back(array(std::move(values)));
                }
            }
        }
        for (const std::size_t size : random.sizes(randomArrays, largestArray)) {
            randoms.push_back(array(parityRandom(random, size)));
        }
    } else if (program == "factorial-digits") {
        for (const char *text : {"", "-1\n", "0\n", "1\n-1\n", "1\n-2147483648\n", "2\n0 1\n"}) {
            inputs.push_back(console(text));
        }
        for (int n = 2; n <= 3000; ++n) {
            inputs.push_back(console("1\n" + std::to_string(n) + "\n"));
        }
        // The first n where the compensated sum lies too close to a whole number to decide.
        inputs.push_back(console("1\n9242360\n"));
        // Cases of n below zero from the whole range, 0 and 1, and n of 1 to 4 digits: a sum of
        // n terms for each, which for n far above would take the program as written seconds.
        for (const std::size_t cases : random.sizes(randomCases, 8)) {
            std::string text = std::to_string(cases) + "\n";
            for (std::size_t at = 0; at < cases; ++at) {
                const long long kind = random.between(0, 7);
                long long n = 0;
                if (kind == 0) {
                    n = random.between(0, 1) == 0 ? -1 : least;
                } else if (kind == 1) {
                    n = random.between(least, -1);
                } else if (kind == 2) {
                    n = random.between(0, 1);
                } else {
                    long long top = 10;
                    for (long long digits = random.between(1, 4); digits > 1; --digits) {
                        top *= 10;
                    }
                    n = random.between(top / 10, top - 1);
                }
                text += std::to_string(n) + "\n";
            }
            randoms.push_back(console(text));
        }
    } else if (program == "vector-grid") {
        // Every grid the step view takes, from 0 to 20 rows and columns.
        for (int size = 0; size <= 40; ++size) {
            for (int rows = std::max(0, size - 20); rows <= std::min(size, 20); ++rows) {
                const std::string shownRows = std::to_string(rows);
                const std::string columns = std::to_string(size - rows);
                std::string shown = shownRows;
                shown += ' ';
                shown += columns;
                inputs.push_back(
                    givenAs(std::move(shown), {{"rowCount", shownRows}, {"columnCount", columns}}));
            }
        }
    } else if (program == "name-echo") {
        // A line of exactly one piece, 65536 bytes, of two, and those around them.
        const std::string piece(65536, 'a');
        for (const std::string &text :
             {std::string(), std::string("\n"), std::string("a"), std::string("a\n"),
              std::string("Ada\n"), std::string("Ada"), std::string("\0\n", 2),
              std::string("\0\0\0\n", 4), std::string("Zo\xc3\xab\n"), std::string("\xff\xfe\n"),
              std::string("a\nb\n"), std::string(65535, 'a') + "\n", piece, piece + "\n",
              piece + "a\n", piece + piece + "\n", piece + piece + "a\n"}) {
            inputs.push_back(console(text));
        }
        // Lines of any bytes, NULs and bytes that are no UTF-8 among them, with or without a
        // newline at the end, and with lines after them.
        for (const std::size_t size : random.sizes(randomTexts, largestText)) {
            std::string text;
            while (text.size() < size) {
                switch (random.between(0, 9)) {
                case 0:
                    text += static_cast<char>(random.between(0, 255));
                    break;
                case 1:
                    text += random.between(0, 3) == 0 ? '\n' : '\0';
                    break;
                default:
                    text += character(random);
                }
            }
            text.resize(size);
            if (random.between(0, 3) != 0) {
                text += '\n';
            }
            randoms.push_back(console(text));
        }
    } else if (program == "string-walk") {
        for (const char *text : {"", "a", "ab", "a b", "\t\n", "Zo\xc3\xab",
                                 "\xe6\x97\xa5\xe6\x9c\xac", "quorvelantics"}) {
            inputs.push_back(givenAs(text, {{"text", text}}));
        }
        // Texts of up to 1000 characters, as the step view takes them: any but NUL.
        for (const std::size_t size : random.sizes(randomTexts, largestText)) {
            std::string text;
            for (std::size_t at = 0; at < size; ++at) {
                text += character(random);
            }
            randoms.push_back(givenAs(text, {{"text", text}}));
        }
    }
    for (Input &input : randoms) {
        input.random = true;
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// Runs one input with VARIANT; what main writes goes to strings, not to the console. What the
// program writes with the C library's streams is flushed at once, so that the page hears of it
// within the input that wrote it.
inline Outcome runOne(std::string_view program, const Variant &variant, const Input &input) {
    Outcome outcome;
    std::istringstream in(input.shown);
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf *const oldIn = std::cin.rdbuf(in.rdbuf());
    std::streambuf *const oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf *const oldErr = std::cerr.rdbuf(err.rdbuf());
    // Each rdbuf() above also clears its stream's state, which the run before may have left at
    // the end of input, or failed.
    steps::givenValues = input.given.empty() ? nullptr : &input.given;
    std::string gave;
    try {
        if (!input.isArray) {
            outcome.status = variant.program();
        } else if (variant.rotate != nullptr) {
            std::vector<int> values = input.array;
            variant.rotate(values.data(), static_cast<int>(values.size()));
            for (const int value : values) {
                gave += std::to_string(value) + ' ';
            }
        } else if (variant.longestRun != nullptr) {
            gave = std::to_string(
                variant.longestRun(input.array.data(), static_cast<int>(input.array.size())));
        }
    } catch (const std::bad_alloc &) {
        err << program << ": not enough memory\n";
        outcome.status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    steps::givenValues = nullptr;
    std::cin.rdbuf(oldIn);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    // An operation's own writes come before what main writes of its result.
    outcome.out = out.str() + gave;
    outcome.err = err.str();
    return outcome;
}

inline int compareAll(std::string_view program, const Variant &variant, const char *path) {
    // Once for all runs: a library may replace the standard streams' buffers at the first call,
    // which each main makes, and so undo what runOne sets.
    std::ios::sync_with_stdio(false);
    std::FILE *const file = std::fopen(path, "w");
    if (file == nullptr) {
        std::cerr << program << "-steps: cannot write " << path << '\n';
        return 1;
    }
    for (const Input &input : inputsOf(program)) {
        const Outcome outcome = runOne(program, variant, input);
        const std::string line = "{\"input\":" + steps::json(input.shown) +
                                 ",\"status\":" + std::to_string(outcome.status) +
                                 ",\"out\":" + steps::json(outcome.out) +
                                 ",\"err\":" + steps::json(outcome.err) +
                                 (input.random ? ",\"random\":true}\n" : "}\n");
        if (std::fputs(line.c_str(), file) == EOF || std::fflush(file) != 0) {
            std::fclose(file);
            std::cerr << program << "-steps: cannot write " << path << '\n';
            return 1;
        }
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

inline int run(std::string_view program, std::span<const Variant> variants) {
    const char *picked = std::getenv("STEPS_VARIANT");
    const long chosen = picked != nullptr ? std::strtol(picked, nullptr, 10) : 0;
    if (chosen < 0 || chosen >= static_cast<long>(variants.size())) {
        std::cerr << program << "-steps: no variant " << chosen << '\n';
        return 1;
    }
    const Variant &variant = variants[static_cast<std::size_t>(chosen)];
    if (const char *path = std::getenv("STEPS_COMPARE")) {
        return compareAll(program, variant, path);
    }
    if (std::getenv("STEPS_DATA") != nullptr &&
        (variant.rotate != nullptr || variant.longestRun != nullptr)) {
        std::vector<int> values;
        for (int value = 0; std::cin >> value;) {
            values.push_back(value);
        }
        std::cout << runOne(program, variant, array(std::move(values))).out;
        return std::cout.flush() ? 0 : 1;
    }
    return variant.program();
}

} // namespace compare
