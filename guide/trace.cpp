// guide-trace: runs the programs' own operations on the technique guide's worked examples and
// writes every state that a picture shows, one record per line, for draw.py. A state that the
// operation keeps to itself comes from outside: the operation is run on each prefix of a copy.
// The halving search is the exception; its probes come from halving_model.hpp.
#include "factorial_digits.hpp"
#include "halving_model.hpp"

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

// After step i of remDups's loop, the array is what remDups leaves on a copy of the first i + 1
// cells, with the cells after them untouched.
void traceRemDups(const std::vector<int> &values) {
    std::cout << "rem-dups values" << joined(values) << '\n';
    for (int prefix = 1; prefix <= countOf(values); ++prefix) {
        std::vector<int> copy = values;
        const int kept = remDups(copy.data(), prefix);
        std::cout << "rem-dups prefix " << prefix << " kept " << kept << " array" << joined(copy)
                  << '\n';
    }
}

// Every key from below the smallest value to above the largest.
void traceLastOccur(const std::vector<int> &values) {
    std::cout << "last-occur values" << joined(values) << '\n';
    for (int key = values.front() - 1; key <= values.back() + 1; ++key) {
        const HalvingRun run = halvingSteps(values, key);
        std::cout << "last-occur key " << key << " result "
                  << lastOccur(values.data(), countOf(values), key) << " model " << run.result
                  << " end " << run.low << ' ' << run.high << " probes";
        for (const Probe &probe : run.probes) {
            std::cout << ' ' << probe.low << ' ' << probe.high << ' ' << probe.mid;
        }
        std::cout << '\n';
    }
}

// leftRotateby1 on the first p cells shows the loop after its step p - 1, with the saved first
// value put where the loop puts it last.
void traceLeftRotate(const std::vector<int> &values) {
    std::cout << "left-rotate values" << joined(values) << '\n';
    for (int prefix = 1; prefix <= countOf(values); ++prefix) {
        std::vector<int> copy = values;
        leftRotateby1(copy.data(), prefix);
        std::cout << "left-rotate prefix " << prefix << " array" << joined(copy) << '\n';
    }
    std::vector<int> copy = values;
    for (int turn = 1; turn <= countOf(values); ++turn) {
        leftRotateby1(copy.data(), countOf(copy));
        std::cout << "left-rotate turn " << turn << " array" << joined(copy) << '\n';
    }
}

// The run that ends at i is the longest stretch ending there that maxEvenOdd finds alternating
// as a whole; the best so far is maxEvenOdd on the first i + 1 cells.
void traceMaxEvenOdd(const std::vector<int> &values) {
    std::cout << "max-even-odd values" << joined(values) << '\n';
    for (int i = 0; i < countOf(values); ++i) {
        int current = 1;
        while (current <= i &&
               maxEvenOdd(values.data() + i - current, current + 1) == current + 1) {
            ++current;
        }
        std::cout << "max-even-odd at " << i << " current " << current << " best "
                  << maxEvenOdd(values.data(), i + 1) << '\n';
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
    traceLastOccur(halvingExample);
    traceLeftRotate({23, 45, 56, 43, 67, 90, 12, 24});
    traceMaxEvenOdd({5, 10, 20, 6, 3, 8});
    traceFactorialDigits(25, {10, 100, 1000, 10000, 100000, 1000000, 3121515, 9242360, 10000000,
                              10430011, 12861320, 100000000});
    return std::cout.flush() ? 0 : 1;
}
