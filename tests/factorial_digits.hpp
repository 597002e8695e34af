// The functions of factorial-digits that the tests and tools call; they come from the program's
// own source, compiled in with its main renamed.
#pragma once

struct LogSum {
    double sum = 0.0;
    double compensation = 0.0;
    double largestCompensation = 0.0;
};

struct DoubleDouble {
    double hi;
    double lo;
};

void addLog10(LogSum &total, long long i);
LogSum logSumTo(int n);
double fastSumBound(int n, double largestCompensation);
long long digitsFromLogSum(int n, const LogSum &total);
long long digitsByFastSum(int n);
DoubleDouble log10Factorial(int n);
long long digitsByStirling(int n);
long long digitsInFactorial(int n);
