// factorial-digits: reads a number of cases and then one integer n per case from standard input,
// and writes the number of decimal digits of n! on a line of its own for each case.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

// n! has floor(log10 n!) + 1 digits, and log10 n! is the sum of log10 i for i = 2..n. The hard
// part is the sum: near n = INT_MAX it is about 1.9e10, and for some n it lies within 3.3e-10 of
// a whole number (1430841730 is the closest), so it must be known to far better than a double's
// 4e-6 spacing at that size.
//
// The fast path, digitsByFastSum, adds the doubles log10(i) with Neumaier compensation: the
// rounding error of each addition is recovered exactly and added to a separate compensation, so
// the additions lose almost nothing and the error left is that of each log10. It assumes that
// the platform's log10 is within 4 ulp of the true value for 2 <= i < 2^31 (glibc documents
// 2 ulp; other common libraries are below 1), that is within 2^-47, as every term is below 16:
// n * 2^-47 in all, about 1.5e-5 at n = INT_MAX. The compensation's own additions round too, each
// by at most 2^-53 of its magnitude, so the sum keeps the largest magnitude it reached, M, and
// they add at most n * M * 2^-53: about 2e-9 at INT_MAX, where M is 0.0083 with glibc's log10.
// fastSumBound adds both, and 1e-11 for the last roundings. When the sum is further than
// that from a whole number its floor is certain; otherwise digitsFromLogSum declines. Measured
// over the whole range, the sum's actual error never exceeds 0.0014 of that bound
// (docs/factorial-verify.md).
//
// Only then, a few times in 10^5 near the top of the range, digitsByStirling decides, at the
// cost of a few hundred operations whatever n is. It evaluates the same sum in closed form, as
//   ln n! = (n + 1/2) ln n - n + ln(2 pi) / 2 + 1/(12 n) - 1/(360 n^3) + ... + R,
// and divides by ln 10. For real n > 0 this series is enveloping: the remainder after the terms
// up to 691/(360360 n^11) has the sign of the next term, 1/(156 n^13), and is smaller, so it is
// below 5e-20 for n >= 21. Below 21 the series converges too slowly, so there it is evaluated at
// 21 and ln 21 + ... + ln(n + 1) is taken off, exactly the same sum. The arithmetic is
// double-double on plain doubles: pairs hi + lo, made with error-free sums and std::fma
// products, each operation good to 2^-100 relative. ln n itself comes from n = m * 2^e with m
// in [1/sqrt 2, sqrt 2), ln m = 2 atanh((m - 1) / (m + 1)), whose series after 21 terms is off
// by less than 1e-34. Adding it up for n < 2^31: ln n is good to 6e-29, (n + 1/2) ln n and the
// additions to 2e-19, the small terms, in plain double, to 5e-18, so log10 n! is off by less
// than 1e-17 for every n from 2 to INT_MAX: 3e7 times closer than the hardest n needs. No long
// double and no library logarithm are involved, so the answer is the same on every platform
// with IEEE double arithmetic, and the bounds hold whether or not multiplies and adds are fused.

static_assert(std::numeric_limits<double>::is_iec559, "the error bounds assume IEEE doubles");
static_assert(FLT_EVAL_METHOD == 0, "the error-free sums need doubles rounded to double");

// A compensated sum of log10 i for i = 2 up to some n: the rounded sum, the rounding errors that
// it dropped, added up, and the largest magnitude that this compensation reached on the way.
struct LogSum {
    double sum = 0.0;
    double compensation = 0.0;
    double largestCompensation = 0.0;
};

// Adds log10 i to the sum, recovering the low-order bits that rounding drops from the smaller
// addend exactly: only the addition to the compensation itself rounds.
void addLog10(LogSum &total, long long i) {
    const double term = std::log10(static_cast<double>(i));
    const double next = total.sum + term;
    total.compensation += total.sum >= term ? (total.sum - next) + term : (term - next) + total.sum;
    total.largestCompensation = std::max(total.largestCompensation, std::fabs(total.compensation));
    total.sum = next;
}

// Returns the compensated sum of log10 i for i = 2..n; for n below 2 it is empty.
LogSum logSumTo(int n) {
    LogSum total;
    for (long long i = 2; i <= n; ++i) {
        addLog10(total, i);
    }
    return total;
}

// Returns how far the compensated sum up to n may lie from log10 n!: n - 1 terms each within
// 2^-47, n - 2 roundings of the compensation each within 2^-53 of its magnitude, and 1e-11 for
// the roundings of this bound and of the sum's fraction, far more than they can come to.
double fastSumBound(int n, double largestCompensation) {
    return static_cast<double>(n) * (0x1p-47 + largestCompensation * 0x1p-53) + 1e-11;
}

// Returns floor(log10 n!) + 1 from the compensated sum up to n, or 0 when the sum lies within its
// error bound of a whole number, on either side, so that its floor is uncertain.
long long digitsFromLogSum(int n, const LogSum &total) {
    // The fraction of a double is exact, so only the compensation's rounding is added here.
    const double whole = std::floor(total.sum);
    const double fraction = (total.sum - whole) + total.compensation;
    const double carry = std::floor(fraction);
    const double rest = fraction - carry;
    const double bound = fastSumBound(n, total.largestCompensation);
    if (rest < bound || 1.0 - rest < bound) {
        return 0;
    }
    return static_cast<long long>(whole + carry) + 1;
}

// Returns the digit count of n! for n >= 2 from a compensated double sum, or 0 when the sum lies
// too close to a whole number for its error bound to decide.
long long digitsByFastSum(int n) {
    return digitsFromLogSum(n, logSumTo(n));
}

// The unevaluated sum hi + lo, with lo below half an ulp of hi: about 106 bits of precision.
struct DoubleDouble {
    double hi;
    double lo;
};

// The sum of two doubles and its rounding error, exactly, in either order of size.
DoubleDouble twoSum(double a, double b) {
    const double sum = a + b;
    const double bPart = sum - a;
    return {sum, (a - (sum - bPart)) + (b - bPart)};
}

// The same as twoSum when |a| >= |b| is known, in fewer steps.
DoubleDouble quickTwoSum(double a, double b) {
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

DoubleDouble add(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble high = twoSum(a.hi, b.hi);
    const DoubleDouble low = twoSum(a.lo, b.lo);
    const DoubleDouble first = quickTwoSum(high.hi, high.lo + low.hi);
    return quickTwoSum(first.hi, first.lo + low.lo);
}

DoubleDouble negated(DoubleDouble a) {
    return {-a.hi, -a.lo};
}

DoubleDouble multiply(DoubleDouble a, double b) {
    // fma gives the exact rounding error of the product a.hi * b.
    const double product = a.hi * b;
    return quickTwoSum(product, std::fma(a.hi, b, -product) + a.lo * b);
}

DoubleDouble multiply(DoubleDouble a, DoubleDouble b) {
    const double product = a.hi * b.hi;
    return quickTwoSum(product, std::fma(a.hi, b.hi, -product) + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble divide(DoubleDouble a, DoubleDouble b) {
    const double first = a.hi / b.hi;
    const DoubleDouble rest = add(a, negated(multiply(b, first)));
    return quickTwoSum(first, rest.hi / b.hi);
}

// a / b for doubles a and b; the remainder a - q * b of a rounded quotient q is exact.
DoubleDouble divide(double a, double b) {
    const double quotient = a / b;
    return {quotient, std::fma(-quotient, b, a) / b};
}

// ln 2, ln 10 and ln(2 pi) / 2, each rounded to double-double.
constexpr DoubleDouble ln2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr DoubleDouble ln10 = {0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53};
constexpr DoubleDouble halfLnTwoPi = {0x1.d67f1c864beb5p-1, -0x1.65b5a1b7ff5dfp-55};

// Returns ln i for 1 <= i < 2^31 to within 6e-29.
DoubleDouble lnOf(int i) {
    int exponent = 0;
    double mantissa = std::frexp(static_cast<double>(i), &exponent);
    if (mantissa < 0.70710678118654752) {
        mantissa *= 2.0;
        --exponent;
    }
    // Both are exact: mantissa holds at most 31 significant bits and lies within [0.7, 1.5).
    const DoubleDouble s = divide(mantissa - 1.0, mantissa + 1.0);
    const DoubleDouble s2 = multiply(s, s);
    // atanh(s) / s = 1 + s^2 / 3 + s^4 / 5 + ..., by Horner's rule from the 21st term down;
    // |s| < 0.172, so the terms left out add up to less than 1e-34.
    constexpr int lastOdd = 41;
    DoubleDouble series = divide(1.0, lastOdd);
    for (int odd = lastOdd - 2; odd >= 1; odd -= 2) {
        series = add(multiply(series, s2), divide(1.0, odd));
    }
    const DoubleDouble lnMantissa = multiply(multiply(s, series), 2.0);
    return add(multiply(ln2, static_cast<double>(exponent)), lnMantissa);
}

// Returns ln n! for n >= 21 by the Stirling series, to within 6e-18.
DoubleDouble stirlingLnFactorial(int n) {
    const auto x = static_cast<double>(n);
    const DoubleDouble main =
        add(add(multiply(lnOf(n), x + 0.5), DoubleDouble{-x, 0.0}), halfLnTwoPi);
    // 1/(12 x) - 1/(360 x^3) + 1/(1260 x^5) - 1/(1680 x^7) + 1/(1188 x^9) - 691/(360360 x^11):
    // below 4e-3, so plain double precision suffices.
    const double r = 1.0 / x;
    const double r2 = r * r;
    const double small =
        r *
        (1.0 / 12 +
         r2 * (-1.0 / 360 + r2 * (1.0 / 1260 + r2 * (-1.0 / 1680 +
                                                     r2 * (1.0 / 1188 + r2 * (-691.0 / 360360))))));
    return add(main, DoubleDouble{small, 0.0});
}

// Returns log10 n! for n >= 2 to within 1e-17, in time that does not grow with n.
DoubleDouble log10Factorial(int n) {
    // Below this the series is weak; ln n! = ln seriesStart! - ln seriesStart - ... - ln(n + 1).
    constexpr int seriesStart = 21;
    DoubleDouble lnFactorial = stirlingLnFactorial(std::max(n, seriesStart));
    for (int i = seriesStart; i > n; --i) {
        lnFactorial = add(lnFactorial, negated(lnOf(i)));
    }
    return divide(lnFactorial, ln10);
}

// Returns the digit count of n! for n >= 2 from log10Factorial, which lies far closer to log10 n!
// than the 3.3e-10 by which the hardest n keeps clear of a whole number.
long long digitsByStirling(int n) {
    const DoubleDouble value = log10Factorial(n);
    // The floor of hi + lo: hi may be a whole number with a negative lo below it.
    double whole = std::floor(value.hi);
    if (whole == value.hi && value.lo < 0.0) {
        whole -= 1.0;
    }
    return static_cast<long long>(whole) + 1;
}

// Returns the number of decimal digits of n!; 0! = 1 has one digit, and a negative n, having no
// factorial, has none.
long long digitsInFactorial(int n) {
    if (n < 0) {
        return 0;
    }
    if (n <= 1) {
        return 1;
    }
    const long long fast = digitsByFastSum(n);
    return fast != 0 ? fast : digitsByStirling(n);
}

namespace {

constexpr const char *programName = "factorial-digits";

// Shows input bytes in a diagnostic: printable ASCII as it is, but for " and \, which are
// escaped, and every other byte as \xHH, so that no byte can act on the terminal that shows it.
std::string quoted(const std::string &bytes) {
    std::string shown = "\"";
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            shown += '\\';
            shown += byte;
        } else if (code >= 0x20 && code < 0x7f) {
            shown += byte;
        } else {
            constexpr const char *hexDigits = "0123456789abcdef";
            shown += "\\x";
            shown += hexDigits[code / 16];
            shown += hexDigits[code % 16];
        }
    }
    return shown + "\"";
}

// The system's reason for the failure of the call just made, after ": ", where it gives one.
std::string reason() {
    const int error = errno;
    return error != 0 ? ": " + std::generic_category().message(error) : std::string();
}

// Reports that memory ran out. The text is fixed and goes straight to the C error stream, which
// is unbuffered, because building the usual line could need memory itself.
int outOfMemory() {
    std::fputs(programName, stderr);
    std::fputs(": not enough memory\n", stderr);
    return 1;
}

// The one way a run ends when memory runs out: std::bad_alloc is not caught and ends here, as
// does a start-up with no room left even to build it. Nothing else in this program reaches
// terminate, so the line is the true one. Output is flushed before anything that can allocate
// after it, so what was written is out by then.
[[noreturn]] void outOfMemoryAtTerminate() noexcept {
    outOfMemory();
    std::_Exit(1);
}

// Whether reading stopped on an error rather than at the end of the input: some standard
// libraries mark the stream bad, others only set the error indicator of the C stream below it.
bool readFailed() {
    return std::cin.bad() || std::ferror(stdin) != 0;
}

// Describes what stood where a number was expected, once extraction has failed there: a number
// out of range, or the token, quoted and cut after its first 32 bytes.
std::string unreadNumber(char first, int stored) {
    // A failed extraction stores the nearest limit when the number is too large, and zero
    // when there is no number at all.
    if (stored == INT_MAX || stored == INT_MIN) {
        return "a number outside the int range";
    }
    std::cin.clear();
    // A leading sign has already been consumed; put it back in front of the rest of the token.
    std::string token = (first == '+' || first == '-') ? std::string(1, first) : std::string();
    const auto inToken = [] {
        const int next = std::cin.peek();
        return next != std::char_traits<char>::eof() && std::isspace(next) == 0;
    };
    constexpr std::size_t shownLength = 32;
    while (token.size() < shownLength && inToken()) {
        token += static_cast<char>(std::cin.get());
    }
    return quoted(token) + (inToken() ? "..." : "");
}

// Reads one int by formatted extraction. On failure writes one line to standard error, the read
// error or what stood where `what` was expected ("value 3 of 7" for number 3 of 7, when `of` is
// not 0), and returns nothing.
std::optional<int> readInt(const char *what, int number = 0, int of = 0) {
    std::string found = "end of input";
    // The sentry flushes the tied output and skips blanks, leaving the first byte to look at.
    if (const std::istream::sentry atNumber(std::cin); atNumber) {
        const auto first = static_cast<char>(std::cin.rdbuf()->sgetc());
        int value = 0;
        // A read error can also end a number, and the extraction then succeeds with the digits
        // read before it; only the error indicator tells that the number may go on.
        if (std::cin >> value && !readFailed()) {
            return value;
        }
        if (!readFailed()) {
            found = unreadNumber(first, value);
        }
    }
    if (readFailed()) {
        // A library may turn memory that ran out inside a read into a failed read; malloc
        // leaves ENOMEM behind then.
        if (errno == ENOMEM) {
            outOfMemory();
            return std::nullopt;
        }
        const std::string why = reason();
        std::cerr << programName << ": cannot read standard input" << why << '\n';
        return std::nullopt;
    }
    std::cerr << programName << ": expected " << what;
    if (of != 0) {
        std::cerr << ' ' << number << " of " << of;
    }
    std::cerr << ", found " << found << '\n';
    return std::nullopt;
}

// Flushes standard output and returns whether all that was written to it got there; if not,
// reports why on standard error.
bool flushOutput() {
    if (std::cout.flush()) {
        return true;
    }
    const std::string why = reason();
    std::cerr << programName << ": cannot write standard output" << why << '\n';
    return false;
}

} // namespace

int main() {
    std::set_terminate(outOfMemoryAtTerminate);
    std::ios::sync_with_stdio(false);

    const std::optional<int> cases = readInt("the number of cases");
    if (!cases) {
        return 1;
    }
    if (*cases < 0) {
        std::cerr << programName << ": the number of cases must not be negative, found " << *cases
                  << '\n';
        return 1;
    }
    for (int done = 0; done < *cases; ++done) {
        const std::optional<int> n = readInt("n for case", done + 1, *cases);
        if (!n) {
            return 1;
        }
        // Each answer is out before the next case is read, and one that cannot be written ends
        // the run before the next case costs any time.
        std::cout << digitsInFactorial(*n) << '\n';
        if (!flushOutput()) {
            return 1;
        }
    }
    return 0;
}
