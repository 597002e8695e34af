// A reference model of what the four input-reading programs write for any input, built only on
// string handling and slow, obvious algorithms. Each *Mismatch function returns why a run breaks
// the program's contract for the input, or an empty string when the run keeps it.
#pragma once

#include "text_mode.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ProgramRun {
    std::string out;
    std::string err;
    int status = 0;
};

namespace model {

// Reads integers the way formatted extraction does: skip blanks, then an optional sign and
// decimal digits, stopping at the first other byte.
class Tokens {
  public:
    explicit Tokens(std::string_view input) : input_(input) {}

    // The next integer; otherwise nothing, with `found` describing what stood there.
    std::optional<int> next(std::string &found) {
        while (pos_ < input_.size() && isBlank(input_[pos_])) {
            ++pos_;
        }
        if (pos_ == input_.size()) {
            found = "end of input";
            return std::nullopt;
        }
        const std::size_t start = pos_;
        bool negative = false;
        if (input_[pos_] == '+' || input_[pos_] == '-') {
            negative = input_[pos_] == '-';
            ++pos_;
        }
        const std::size_t digits = pos_;
        std::int64_t magnitude = 0;
        while (pos_ < input_.size() && input_[pos_] >= '0' && input_[pos_] <= '9') {
            magnitude = std::min<std::int64_t>(magnitude * 10 + (input_[pos_] - '0'), 1LL << 40);
            ++pos_;
        }
        if (pos_ == digits) {
            std::size_t end = start;
            while (end < input_.size() && !isBlank(input_[end]) && end - start < 32) {
                ++end;
            }
            const bool cut = end < input_.size() && !isBlank(input_[end]);
            found = shown(input_.substr(start, end - start)) + (cut ? "..." : "");
            return std::nullopt;
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (value < -2147483648LL || value > 2147483647LL) {
            found = "a number outside the int range";
            return std::nullopt;
        }
        return static_cast<int>(value);
    }

    // Bytes from the input as a diagnostic quotes them: printable ASCII as it is, with a backslash
    // before " and \, and everything else as \x and two lower-case hex digits.
    static std::string shown(std::string_view bytes) {
        std::string text = "\"";
        for (const char c : bytes) {
            if (c == '"' || c == '\\') {
                text += std::string("\\") + c;
            } else if (c >= ' ' && c <= '~') {
                text += c;
            } else {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
                text += escape;
            }
        }
        return text + "\"";
    }

  private:
    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    std::string_view input_;
    std::size_t pos_ = 0;
};

// Compares the run with the expected one, whose output the system's text mode writes.
inline std::string describe(ProgramRun expected, const ProgramRun &actual) {
    expected.out = asWritten(expected.out);
    expected.err = asWritten(expected.err);
    std::string why;
    if (expected.status != actual.status) {
        why += "status " + std::to_string(actual.status) + ", expected " +
               std::to_string(expected.status) + "; ";
    }
    if (expected.out != actual.out) {
        why += "stdout differs; ";
    }
    if (expected.err != actual.err) {
        why += "stderr \"" + actual.err + "\", expected \"" + expected.err + "\"; ";
    }
    return why;
}

inline ProgramRun failure(std::string out, const std::string &program, const std::string &message) {
    return {std::move(out), program + ": " + message + "\n", 1};
}

// Reads the count and the values of an array program, or the failure it must report.
inline std::optional<ProgramRun> readArray(Tokens &tokens, const std::string &program,
                                           std::vector<int> &values) {
    std::string found;
    const std::optional<int> count = tokens.next(found);
    if (!count) {
        return failure("", program, "expected the count, found " + found);
    }
    if (*count < 0) {
        return failure("", program,
                       "the count must not be negative, found " + std::to_string(*count));
    }
    for (int i = 1; i <= *count; ++i) {
        const std::optional<int> value = tokens.next(found);
        if (!value) {
            return failure("", program,
                           "expected value " + std::to_string(i) + " of " + std::to_string(*count) +
                               ", found " + found);
        }
        values.push_back(*value);
    }
    return std::nullopt;
}

// The first count in the input, when it is a valid number.
inline std::optional<int> leadingCount(std::string_view input) {
    std::string found;
    Tokens tokens(input);
    return tokens.next(found);
}

// The digit counts of 0! to limit!, from n! held exactly as a big integer.
inline std::vector<std::uint64_t> smallFactorialDigits(int limit) {
    std::vector<std::uint64_t> digits = {1, 1};
    std::vector<std::uint32_t> limbs = {1}; // n! in base 10^9, least significant first
    for (int n = 2; n <= limit; ++n) {
        std::uint64_t carry = 0;
        for (auto &limb : limbs) {
            const std::uint64_t product =
                std::uint64_t{limb} * static_cast<std::uint64_t>(n) + carry;
            limb = static_cast<std::uint32_t>(product % 1'000'000'000);
            carry = product / 1'000'000'000;
        }
        if (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry));
        }
        digits.push_back(9 * (limbs.size() - 1) + std::to_string(limbs.back()).size());
    }
    return digits;
}

} // namespace model

// Inputs whose counts the model and a fuzzer can afford.
constexpr int modelCountLimit = 1 << 16;
// The largest n the factorial model knows exactly.
constexpr int modelFactorialLimit = 3000;

inline bool arrayInputFitsModel(std::string_view input) {
    const std::optional<int> count = model::leadingCount(input);
    return !count || *count <= modelCountLimit;
}

inline std::string remDupsMismatch(std::string_view input, const ProgramRun &actual) {
    model::Tokens tokens(input);
    std::vector<int> values;
    if (auto failed = model::readArray(tokens, "rem-dups", values)) {
        return model::describe(*failed, actual);
    }
    // Keep a value unless it repeats the one kept just before it; the rest stay as read.
    std::vector<int> kept;
    for (const int value : values) {
        if (kept.empty() || kept.back() != value) {
            kept.push_back(value);
        }
    }
    ProgramRun expected{std::to_string(kept.size()), "", 0};
    for (std::size_t i = 0; i < values.size(); ++i) {
        expected.out += std::to_string(i < kept.size() ? kept[i] : values[i]) + " ";
    }
    return model::describe(expected, actual);
}

inline std::string lastOccurMismatch(std::string_view input, const ProgramRun &actual) {
    const std::string prompt = "Enter the element you want to search:";
    model::Tokens tokens(input);
    std::vector<int> values;
    if (auto failed = model::readArray(tokens, "last-occur", values)) {
        return model::describe(*failed, actual);
    }
    std::string found;
    const std::optional<int> key = tokens.next(found);
    if (!key) {
        return model::describe(
            model::failure(prompt, "last-occur", "expected the key, found " + found), actual);
    }
    int last = -1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == *key) {
            last = static_cast<int>(i);
        }
    }
    if (std::is_sorted(values.begin(), values.end())) {
        return model::describe({prompt + std::to_string(last), "", 0}, actual);
    }
    // Halving an unsorted array may settle anywhere, but only on a position holding the key.
    if (actual.status != 0 || !actual.err.empty() || actual.out.rfind(prompt, 0) != 0) {
        return model::describe({prompt + "<a position or -1>", "", 0}, actual);
    }
    const std::string answer = actual.out.substr(prompt.size());
    for (int position = -1; position < static_cast<int>(values.size()); ++position) {
        if (answer == std::to_string(position) &&
            (position == -1 || values[static_cast<std::size_t>(position)] == *key)) {
            return "";
        }
    }
    return "answer \"" + answer + "\" is not -1 or a position holding the key";
}

inline bool factorialInputFitsModel(std::string_view input) {
    model::Tokens tokens(input);
    std::string found;
    const std::optional<int> cases = tokens.next(found);
    for (int done = 0; cases && done < *cases; ++done) {
        const std::optional<int> n = tokens.next(found);
        if (!n) {
            break;
        }
        if (*n > modelFactorialLimit) {
            return false;
        }
    }
    return true;
}

inline std::string factorialDigitsMismatch(std::string_view input, const ProgramRun &actual) {
    static const std::vector<std::uint64_t> digits =
        model::smallFactorialDigits(modelFactorialLimit);
    const std::string program = "factorial-digits";
    model::Tokens tokens(input);
    std::string found;
    const std::optional<int> cases = tokens.next(found);
    if (!cases) {
        return model::describe(
            model::failure("", program, "expected the number of cases, found " + found), actual);
    }
    if (*cases < 0) {
        return model::describe(model::failure("", program,
                                              "the number of cases must not be negative, found " +
                                                  std::to_string(*cases)),
                               actual);
    }
    ProgramRun expected;
    for (int done = 1; done <= *cases; ++done) {
        const std::optional<int> n = tokens.next(found);
        if (!n) {
            return model::describe(model::failure(expected.out, program,
                                                  "expected n for case " + std::to_string(done) +
                                                      " of " + std::to_string(*cases) + ", found " +
                                                      found),
                                   actual);
        }
        if (*n > modelFactorialLimit) {
            return "n = " + std::to_string(*n) + " is beyond what the model knows";
        }
        const std::uint64_t count = *n < 0 ? 0 : digits[static_cast<std::size_t>(*n)];
        expected.out += std::to_string(count) + "\n";
    }
    return model::describe(expected, actual);
}

inline std::string nameEchoMismatch(std::string_view input, const ProgramRun &actual) {
    const std::string_view line = input.substr(0, input.find('\n'));
    const ProgramRun expected{"Enter your nameEnter your name is " + std::string(line), "", 0};
    return model::describe(expected, actual);
}
