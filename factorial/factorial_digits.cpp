// factorial-digits: reads a number of cases and then one integer n per case from standard input,
// and writes the number of decimal digits of n! on a line of its own for each case.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>

// n! has floor(log10 n!) + 1 digits, and log10 n! is the sum of log10 i for i = 2..n. The hard
// part is the sum: near n = INT_MAX it is about 1.9e10, and for some n it lies within 3e-10 of a
// whole number, so it must be known to far better than a double's 4e-6 spacing at that size.
//
// digitsByFastSum adds the doubles log10(i) with Neumaier compensation, so the additions lose
// nothing that matters and the only error left is that of each log10: glibc documents at most
// 2 ulp, and allowing 4 ulp (2^-47 below 16) bounds the whole sum by n * 2^-47, about 1.5e-5 at
// n = INT_MAX. When the sum is further than that from a whole number its floor is certain.
//
// Only then, about 3 times in 10^5 at the top of the range, digitsByPreciseSum decides. It
// multiplies up to four factors exactly into a 128-bit product and takes one long double
// logarithm per product, of a mantissa in [1/sqrt 2, sqrt 2); the powers of two are counted
// exactly. With logl within 2 ulp (2^-64 there) the error is at most 2^-64 per product, under
// n/4 products, so below 2^29 * 2^-64 / ln 10 = 1.3e-11 for every n up to INT_MAX: far inside
// the 3e-10 that the hardest n needs. The few final operations use 113-bit floating point.

__extension__ using Quad = __float128;
__extension__ using Product = unsigned __int128;
__extension__ using Residue = __int128;

// Returns the digit count of n! for n >= 2 from a compensated double sum, or 0 when the sum lies
// too close to a whole number for its error bound to decide.
long long digitsByFastSum(int n) {
    double sum = 0.0;
    double compensation = 0.0;
    for (long long i = 2; i <= n; ++i) {
        const double term = std::log10(static_cast<double>(i));
        const double next = sum + term;
        // Recover the low-order bits that rounding dropped from the smaller addend.
        compensation += sum >= term ? (sum - next) + term : (term - next) + sum;
        sum = next;
    }
    // The fraction of a double is exact, so only the compensation's rounding is added here.
    const double whole = std::floor(sum);
    const double fraction = (sum - whole) + compensation;
    const double carry = std::floor(fraction);
    const double rest = fraction - carry;
    const double bound = static_cast<double>(n) * 0x1p-47 + 1e-11;
    if (rest < bound || 1.0 - rest < bound) {
        return 0;
    }
    return static_cast<long long>(whole + carry) + 1;
}

// Returns the digit count of n! for n >= 2 from exact products of up to four factors, with an
// error below 1.3e-11 in log10 n! for every n up to INT_MAX.
long long digitsByPreciseSum(int n) {
    // Each factor is below 2^31, so four of them always fit under this limit.
    constexpr Product productLimit = Product{1} << 127;
    long double sum = 0.0L;
    long double compensation = 0.0L;
    long long twos = 0;
    auto addLogOf = [&](Product product) {
        // The product rounds to a 64-bit mantissa; ln(1 + residue / rounded) is residue / rounded
        // to within 2^-128, which restores what the rounding dropped.
        const auto rounded = static_cast<long double>(product);
        const auto residue = static_cast<Residue>(product - static_cast<Product>(rounded));
        int exponent = 0;
        long double mantissa = std::frexp(rounded, &exponent);
        if (mantissa < 0.70710678118654752440L) {
            mantissa *= 2.0L;
            --exponent;
        }
        twos += exponent;
        const long double term = std::log(mantissa) + static_cast<long double>(residue) / rounded;
        const long double next = sum + term;
        compensation +=
            std::fabs(sum) >= std::fabs(term) ? (sum - next) + term : (term - next) + sum;
        sum = next;
    };
    Product product = 1;
    for (long long i = 2; i <= n; ++i) {
        const auto factor = static_cast<Product>(i);
        if (product > (productLimit - 1) / factor) {
            addLogOf(product);
            product = 1;
        }
        product *= factor;
    }
    addLogOf(product);

    // ln 2 and ln 10, each as the sum of two long doubles, good to about 2^-128.
    const Quad ln2 = Quad{0.6931471805599453094286905L} + Quad{-1.145835272679873281094621e-20L};
    const Quad ln10 = Quad{2.302585092994045684036339L} + Quad{-1.834740662695737210470713e-20L};
    const Quad lnFactorial = Quad(twos) * ln2 + Quad{sum} + Quad{compensation};
    // Truncation is the floor here, as the logarithm is positive.
    return static_cast<long long>(lnFactorial / ln10) + 1;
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
    return fast != 0 ? fast : digitsByPreciseSum(n);
}

namespace {

constexpr const char *programName = "factorial-digits";

// Reads one int by formatted extraction; on failure returns nothing and sets `found` to what
// stood where the number was expected.
std::optional<int> readInt(std::string &found) {
    // The sentry flushes the tied output and skips blanks, leaving the first byte to look at.
    const std::istream::sentry atNumber(std::cin);
    if (!atNumber) {
        found = "end of input";
        return std::nullopt;
    }
    const auto first = static_cast<char>(std::cin.rdbuf()->sgetc());
    int value = 0;
    if (std::cin >> value) {
        return value;
    }
    // A failed extraction stores the nearest limit when the number is too large, and zero
    // when there is no number at all.
    if (value == INT_MAX || value == INT_MIN) {
        found = "a number outside the int range";
        return std::nullopt;
    }
    std::cin.clear();
    // A leading sign has already been consumed; put it back in front of the rest of the token.
    std::string token = (first == '+' || first == '-') ? std::string(1, first) : std::string();
    constexpr std::size_t shownLength = 32;
    while (std::cin.peek() != std::char_traits<char>::eof() && std::isspace(std::cin.peek()) == 0 &&
           token.size() < shownLength) {
        token += static_cast<char>(std::cin.get());
    }
    found = "\"" + token + "\"";
    return std::nullopt;
}

void reportExpected(const std::string &expected, const std::string &found) {
    std::cerr << programName << ": expected " << expected << ", found " << found << '\n';
}

} // namespace

int main() {
    std::ios::sync_with_stdio(false);

    std::string found;
    const std::optional<int> cases = readInt(found);
    if (!cases) {
        reportExpected("the number of cases", found);
        return 1;
    }
    if (*cases < 0) {
        std::cerr << programName << ": the number of cases must not be negative, found " << *cases
                  << '\n';
        return 1;
    }
    for (int done = 0; done < *cases; ++done) {
        const std::optional<int> n = readInt(found);
        if (!n) {
            reportExpected(
                "n for case " + std::to_string(done + 1) + " of " + std::to_string(*cases), found);
            return 1;
        }
        // std::endl flushes, so each answer is out before the next case is read.
        std::cout << digitsInFactorial(*n) << std::endl;
    }
    return 0;
}
