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
//   in the order of size, as soon as the copy has run it: { input, status, out, err }, the input
//   as the step view takes it, and main's exit status and the bytes it wrote to standard output
//   and standard error, or what the operation gave, written as main writes it.
// The page runs the set with the program as written and with a version, and compares.
#pragma once

#include "steps.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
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

// One small input: standard input's bytes, the values main is given in place of its own, or
// the array for the operation; `shown` is the input as the step view takes it.
struct Input {
    std::string shown;
    std::vector<std::pair<std::string, std::string>> given;
    std::vector<int> array;
    bool isArray = false;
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

// Every nondecreasing array of LENGTH values from 1 to TOP, in increasing order.
inline void sortedArrays(int length, int top, std::vector<int> &prefix,
                         std::vector<std::vector<int>> &all) {
    if (static_cast<int>(prefix.size()) == length) {
        all.push_back(prefix);
        return;
    }
    for (int value = prefix.empty() ? 1 : prefix.back(); value <= top; ++value) {
        prefix.push_back(value);
        sortedArrays(length, top, prefix, all);
        prefix.pop_back();
    }
}

inline std::vector<std::vector<int>> sortedUpTo(int longest, int top) {
    std::vector<std::vector<int>> all;
    std::vector<int> prefix;
    for (int length = 0; length <= longest; ++length) {
        sortedArrays(length, top, prefix, all);
    }
    return all;
}

inline Input console(std::string bytes) {
    return {std::move(bytes), {}, {}, false};
}

inline Input givenAs(std::string shown, std::vector<std::pair<std::string, std::string>> given) {
    return {std::move(shown), std::move(given), {}, false};
}

inline Input array(std::vector<int> values) {
    std::string shown = joined(values);
    return {std::move(shown), {}, std::move(values), true};
}

// The small inputs of PROGRAM, the edges of its input among them, in the order of size.
inline std::vector<Input> inputsOf(std::string_view program) {
    std::vector<Input> inputs;
    // A count that is missing, below zero or not backed by its values.
    const bool counted = program == "rem-dups" || program == "last-occur";
    if (counted) {
        for (const char *text : {"", "-1\n", "-2147483648\n", "x\n", "2\n1\n"}) {
            inputs.push_back(console(text));
        }
    }
    if (program == "rem-dups") {
        for (const auto &values : sortedUpTo(8, 3)) {
            inputs.push_back(console(std::to_string(values.size()) + "\n" + joined(values) + "\n"));
        }
    } else if (program == "last-occur") {
        // Every key from below the least value to above the greatest.
        for (const auto &values : sortedUpTo(8, 3)) {
            for (int key = 0; key <= 4; ++key) {
                inputs.push_back(console(std::to_string(values.size()) + "\n" + joined(values) +
                                         "\n" + std::to_string(key) + "\n"));
            }
        }
    } else if (program == "left-rotate") {
        for (int length = 0; length <= 8; ++length) {
            std::vector<int> values;
            for (int i = 1; i <= length; ++i) {
                values.push_back(i * 10 + i);
            }
            inputs.push_back(array(values));
        }
    } else if (program == "max-even-odd") {
        // Every pattern of parities up to 10 values, each once with positive values and once
        // with negative ones, whose remainders are negative.
        for (int length = 0; length <= 10; ++length) {
            for (int pattern = 0; pattern < (1 << length); ++pattern) {
                for (const int sign : {1, -1}) {
                    std::vector<int> values(static_cast<std::size_t>(length));
                    for (int i = 0; i < length; ++i) {
                        values[static_cast<std::size_t>(i)] =
                            sign * (2 * (i + 1) + ((pattern >> i) & 1));
                    }
                    inputs.push_back(array(values));
                    if (length == 0) {
                        break;
                    }
                }
            }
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
    } else if (program == "vector-grid") {
        for (int size = 0; size <= 8; ++size) {
            for (int rows = 0; rows <= size; ++rows) {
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
        // A line of exactly one piece, 65536 bytes, and those around it.
        const std::string piece(65536, 'a');
        for (const std::string &text :
             {std::string(), std::string("\n"), std::string("a"), std::string("a\n"),
              std::string("Ada\n"), std::string("Ada"), std::string("\0\n", 2),
              std::string("\0\0\0\n", 4), std::string("Zo\xc3\xab\n"), std::string("\xff\xfe\n"),
              std::string("a\nb\n"), std::string(65535, 'a') + "\n", piece, piece + "\n",
              piece + "a\n"}) {
            inputs.push_back(console(text));
        }
    } else if (program == "string-walk") {
        for (const char *text : {"", "a", "ab", "a b", "\t\n", "Zo\xc3\xab",
                                 "\xe6\x97\xa5\xe6\x9c\xac", "quorvelantics"}) {
            inputs.push_back(givenAs(text, {{"text", text}}));
        }
    }
    return inputs;
}

// Runs one input with VARIANT; what main writes goes to strings, not to the console.
inline Outcome runOne(std::string_view program, const Variant &variant, const Input &input) {
    Outcome outcome;
    if (input.isArray) {
        std::vector<int> values = input.array;
        const int count = static_cast<int>(values.size());
        if (variant.rotate != nullptr) {
            variant.rotate(values.data(), count);
            for (const int value : values) {
                outcome.out += std::to_string(value) + ' ';
            }
        } else if (variant.longestRun != nullptr) {
            outcome.out = std::to_string(variant.longestRun(values.data(), count));
        }
        return outcome;
    }
    std::istringstream in(input.shown);
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf *const oldIn = std::cin.rdbuf(in.rdbuf());
    std::streambuf *const oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf *const oldErr = std::cerr.rdbuf(err.rdbuf());
    // Each rdbuf() above also clears its stream's state, which the run before may have left at
    // the end of input, or failed.
    steps::givenValues = input.given.empty() ? nullptr : &input.given;
    try {
        outcome.status = variant.program();
    } catch (const std::bad_alloc &) {
        err << program << ": not enough memory\n";
        outcome.status = 1;
    }
    steps::givenValues = nullptr;
    std::cin.rdbuf(oldIn);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    outcome.out = out.str();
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
                                 ",\"err\":" + steps::json(outcome.err) + "}\n";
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
