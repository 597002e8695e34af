// guide-trace: runs the programs' operations on the technique guide's worked examples and
// writes the states that draw.mjs's summary pictures show, one record per line. The array
// operations are the instrumented copies (instrument.py), so each state is one that the
// operation's own code held at a step; factorial-digits' pictures need only its results.
#include "factorial_digits.hpp"
#include "steps.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

void leftRotateby1(int values[], int count);
int maxEvenOdd(const int values[], int count);

namespace {

std::string joined(const std::vector<int> &values) {
    std::string text;
    for (const int value : values) {
        text += ' ';
        text += std::to_string(value);
    }
    return text;
}

int countOf(const std::vector<int> &values) {
    return static_cast<int>(values.size());
}

// The steps recorded since the last call.
std::vector<steps::Step> taken() {
    return steps::recorder.take();
}

// A variable's value at a step, as the recorder wrote it, or null where it is not in scope.
const std::string *found(const steps::Step &step, const std::string &name) {
    for (const auto &[variable, value] : step.variables) {
        if (variable == name) {
            return &value;
        }
    }
    return nullptr;
}

bool has(const steps::Step &step, const std::string &name) {
    return found(step, name) != nullptr;
}

int held(const steps::Step &step, const std::string &name) {
    const std::string *value = found(step, name);
    return value != nullptr ? std::stoi(*value) : -1;
}

// The state once the loop has been through the first `done` values: the first step of the
// iteration at i = done, or the last step of all when no iteration is left.
const steps::Step &after(const std::vector<steps::Step> &all, int done) {
    for (const steps::Step &step : all) {
        if (has(step, "i") && held(step, "i") == done) {
            return step;
        }
    }
    return all.back();
}

// The array after each of count calls.
void traceLeftRotate(const std::vector<int> &values) {
    std::cout << "left-rotate values" << joined(values) << '\n';
    std::vector<int> copy = values;
    for (int turn = 1; turn <= countOf(values); ++turn) {
        leftRotateby1(copy.data(), countOf(copy));
        std::cout << "left-rotate turn " << turn << " array" << joined(copy) << '\n';
    }
    taken();
}

// After the loop has been through position i: the current run, which ends at i, and the best.
void traceMaxEvenOdd(const std::vector<int> &values) {
    std::cout << "max-even-odd values" << joined(values) << '\n';
    maxEvenOdd(values.data(), countOf(values));
    const auto all = taken();
    for (int i = 0; i < countOf(values); ++i) {
        const steps::Step &step = after(all, i + 1);
        std::cout << "max-even-odd at " << i << " current " << held(step, "current") << " best "
                  << held(step, "best") << '\n';
    }
}

void traceFactorialDigits(int upTo, const std::vector<int> &decisions) {
    char line[160];
    for (int n = 1; n <= upTo; ++n) {
        const LogSum total = logSumTo(n);
        std::snprintf(line, sizeof line, "factorial-digits n %d log10 %.6f digits %lld", n,
                      total.sum + total.compensation, digitsInFactorial(n));
        std::cout << line << '\n';
    }
    for (const int n : decisions) {
        const LogSum total = logSumTo(n);
        const double sum = total.sum + total.compensation;
        const double nearest = std::round(sum);
        std::snprintf(line, sizeof line,
                      "factorial-digits decision %d offset %.3e nearest %.0f bound %.3e decided %d "
                      "digits %lld",
                      n, sum - nearest, nearest, fastSumBound(n, total.largestCompensation),
                      digitsFromLogSum(n, total) != 0 ? 1 : 0, digitsInFactorial(n));
        std::cout << line << '\n';
    }
}

} // namespace

int main() {
    traceLeftRotate({23, 45, 56, 43, 67, 90, 12, 24});
    traceMaxEvenOdd({5, 10, 20, 6, 3, 8});
    traceFactorialDigits(25, {10, 100, 1000, 10000, 100000, 1000000, 3121515, 9242360, 10000000,
                              10430011, 12861320, 100000000});
    return std::cout.flush() ? 0 : 1;
}
