// guide-trace: runs the programs' operations on the technique guide's worked examples and
// writes every state that a picture shows, one record per line, for draw.py. The array
// operations are the instrumented copies (instrument.py), so each state is one that the
// operation's own code held at a step; factorial-digits' pictures need only its results.
#include "factorial_digits.hpp"
#include "steps.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int remDups(int values[], int count);
int lastOccur(const int values[], int count, int key);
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
    std::vector<steps::Step> all = std::move(steps::recorder.kept);
    steps::recorder.kept.clear();
    steps::recorder.total = 0;
    return all;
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

// The cells of a step, which the recorder wrote as [a,b,c], as " a b c".
std::string cells(const steps::Step &step) {
    std::string text;
    for (const char c : step.state) {
        if (c == '[' || c == ',') {
            text += ' ';
        } else if (c != ']') {
            text += c;
        }
    }
    return text;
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

void traceRemDups(const std::vector<int> &values) {
    std::cout << "rem-dups values" << joined(values) << '\n';
    std::vector<int> copy = values;
    remDups(copy.data(), countOf(copy));
    const auto all = taken();
    for (int prefix = 1; prefix <= countOf(values); ++prefix) {
        const steps::Step &step = after(all, prefix);
        std::cout << "rem-dups prefix " << prefix << " kept " << held(step, "kept") << " array"
                  << cells(step) << '\n';
    }
}

// Every key from below the smallest value to above the largest; a probe is the first step at
// which mid is in scope, in each turn of the loop.
void traceLastOccur(const std::vector<int> &values) {
    std::cout << "last-occur values" << joined(values) << '\n';
    for (int key = values.front() - 1; key <= values.back() + 1; ++key) {
        const int result = lastOccur(values.data(), countOf(values), key);
        const auto all = taken();
        std::cout << "last-occur key " << key << " result " << result << " end "
                  << held(all.back(), "low") << ' ' << held(all.back(), "high") << " probes";
        bool inTurn = false;
        for (const steps::Step &step : all) {
            const bool probing = has(step, "mid");
            if (probing && !inTurn) {
                std::cout << ' ' << held(step, "low") << ' ' << held(step, "high") << ' '
                          << held(step, "mid");
            }
            inTurn = probing;
        }
        std::cout << '\n';
    }
}

// The array after each turn of the loop, with the first value held aside in `first`, and after
// the last store; then the array after each of count calls.
void traceLeftRotate(const std::vector<int> &values) {
    std::cout << "left-rotate values" << joined(values) << '\n';
    std::vector<int> copy = values;
    leftRotateby1(copy.data(), countOf(copy));
    const auto all = taken();
    for (int i = 1; i < countOf(values); ++i) {
        // Done with i: the first step of the next turn, or the step at the last store.
        const steps::Step *next = nullptr;
        for (const steps::Step &step : all) {
            if (has(step, "i") && held(step, "i") == i) {
                next = &step;
            } else if (next != nullptr) {
                next = &step;
                break;
            }
        }
        std::cout << "left-rotate after " << i << " first " << held(*next, "first") << " array"
                  << cells(*next) << '\n';
    }
    std::cout << "left-rotate end array" << cells(all.back()) << '\n';
    copy = values;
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
    traceRemDups({10, 20, 20, 30, 30, 30, 30});
    traceLastOccur({1, 3, 3, 5, 8, 8, 8, 8, 9, 12});
    traceLeftRotate({23, 45, 56, 43, 67, 90, 12, 24});
    traceMaxEvenOdd({5, 10, 20, 6, 3, 8});
    traceFactorialDigits(25, {10, 100, 1000, 10000, 100000, 1000000, 3121515, 9242360, 10000000,
                              10430011, 12861320, 100000000});
    return std::cout.flush() ? 0 : 1;
}
