// Checks factorial-digits' two paths against each other at every n of a range, with the program's
// own functions:
//   factorial-verify [--declines FILE] [FROM [TO]]     (by default 2 to 2147483647)
// At every n: where the fast sum decides, its count is the fallback's; the fallback's count rises
// from that of n - 1 by floor(log10 n) or one more, as n! = n * (n - 1)! must; and the fast sum
// lies within its own error bound of the fallback's log10 n!, which is good to 1e-17. The range is
// cut into one chunk per hardware thread; each chunk sums up to its start with logSumTo and then
// adds one factor at a time with addLog10, and where one chunk ends, its running sum must be bit
// for bit the logSumTo that the next one started from, so the running sums are digitsByFastSum's.
// Prints the n where the fast sum declines to FILE, a progress line to standard error when that
// is a terminal, and as its last line
//   checked N n from FROM to TO: D declines, M mismatches, largest error R of the bound at n = K
// Exits with 1 on any mismatch. The whole range takes about 40 CPU-minutes, most of it the
// fallback's 0.6 microseconds at each of 2^31 n (docs/factorial-verify.md has a measured run).
#include "factorial_digits.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#elif defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

struct Chunk {
    long long first = 0;
    long long last = 0;
    LogSum start;   // logSumTo(first - 1)
    LogSum running; // the sum when the chunk is done: up to last
    long long checked = 0;
    long long mismatches = 0;
    double worstRatio = 0.0;
    long long worstN = 0;
    std::vector<long long> declines;
};

// floor(log10 n), exactly.
int decimalExponent(long long n) {
    int exponent = 0;
    for (; n >= 10; n /= 10) {
        ++exponent;
    }
    return exponent;
}

void reportMismatch(long long n, const char *what) {
    std::fprintf(stderr, "mismatch at n = %lld: %s\n", n, what);
}

void verifyChunk(Chunk &chunk, std::atomic<long long> &done) {
    LogSum total = chunk.start;
    long long previousDigits =
        chunk.first == 2 ? 1 : digitsByStirling(static_cast<int>(chunk.first - 1));
    for (long long n = chunk.first; n <= chunk.last; ++n) {
        const int m = static_cast<int>(n);
        addLog10(total, n);
        const long long fast = digitsFromLogSum(m, total);
        const long long fallback = digitsByStirling(m);
        if (fast == 0) {
            chunk.declines.push_back(n);
        } else if (fast != fallback) {
            reportMismatch(n, "the fast sum and the fallback give different counts");
            ++chunk.mismatches;
        }
        const long long rise = fallback - previousDigits;
        if (rise != decimalExponent(n) && rise != decimalExponent(n) + 1) {
            reportMismatch(n, "the fallback's count does not rise from n - 1 as n! does");
            ++chunk.mismatches;
        }
        previousDigits = fallback;
        // The high parts lie within 1e-4 of each other, so their difference is exact.
        const DoubleDouble value = log10Factorial(m);
        const double error = std::fabs((total.sum - value.hi) + (total.compensation - value.lo));
        const double ratio = error / fastSumBound(m, total.largestCompensation);
        if (ratio >= 1.0) {
            reportMismatch(n, "the fast sum lies outside its error bound");
            ++chunk.mismatches;
        }
        if (ratio > chunk.worstRatio) {
            chunk.worstRatio = ratio;
            chunk.worstN = n;
        }
        ++chunk.checked;
        if ((n & 0xffff) == 0) {
            done += 0x10000;
        }
    }
    chunk.running = total;
}

bool stderrIsTerminal() {
#if defined(__EMSCRIPTEN__)
    // Under node with the host's file system, every standard stream looks like a terminal to
    // isatty, so node is asked.
    return MAIN_THREAD_EM_ASM_INT({ return require('tty').isatty(2) ? 1 : 0; }) != 0;
#elif defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// memcpy rather than std::bit_cast, which some standard libraries still lack (emscripten's).
bool sameBits(double a, double b) {
    std::uint64_t aBits = 0;
    std::uint64_t bBits = 0;
    std::memcpy(&aBits, &a, sizeof a);
    std::memcpy(&bBits, &b, sizeof b);
    return aBits == bBits;
}

bool sameBits(const LogSum &a, const LogSum &b) {
    return sameBits(a.sum, b.sum) && sameBits(a.compensation, b.compensation) &&
           sameBits(a.largestCompensation, b.largestCompensation);
}

long long parseN(const char *text) {
    char *end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || n < 2 || n > INT_MAX) {
        std::fprintf(stderr, "factorial-verify: n must be a whole number from 2 to %d, not %s\n",
                     INT_MAX, text);
        std::exit(2);
    }
    return n;
}

} // namespace

constexpr const char *usage = "usage: factorial-verify [--declines FILE] [FROM [TO]]\n";

int main(int argc, char *argv[]) {
    std::vector<const char *> numbers;
    const char *declinesFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--declines") == 0) {
            if (i + 1 == argc) {
                std::fprintf(stderr, "factorial-verify: --declines needs a FILE\n%s", usage);
                return 2;
            }
            declinesFile = argv[++i];
        } else if (argv[i][0] == '-' && !(argv[i][1] >= '0' && argv[i][1] <= '9')) {
            std::fprintf(stderr, "factorial-verify: no option %s\n%s", argv[i], usage);
            return 2;
        } else {
            numbers.push_back(argv[i]);
        }
    }
    if (numbers.size() > 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const long long from = numbers.empty() ? 2 : parseN(numbers[0]);
    const long long to = numbers.size() < 2 ? INT_MAX : parseN(numbers[1]);
    if (to < from) {
        std::fputs("factorial-verify: TO must not be below FROM\n", stderr);
        return 2;
    }
    // Opened before the run, so that a path it cannot write is told at once, not after it.
    std::FILE *declines = nullptr;
    if (declinesFile != nullptr) {
        declines = std::fopen(declinesFile, "w");
        if (declines == nullptr) {
            std::fprintf(stderr, "factorial-verify: cannot write %s\n", declinesFile);
            return 1;
        }
    }

    const long long threads =
        std::min<long long>(std::max(1u, std::thread::hardware_concurrency()), to - from + 1);
    std::vector<Chunk> chunks(static_cast<std::size_t>(threads));
    for (long long t = 0; t < threads; ++t) {
        Chunk &chunk = chunks[static_cast<std::size_t>(t)];
        chunk.first = from + (to - from + 1) * t / threads;
        chunk.last = from + (to - from + 1) * (t + 1) / threads - 1;
    }

    const auto started = std::chrono::steady_clock::now();
    std::atomic<long long> done{0};
    std::atomic<long long> finished{0};
    std::vector<std::thread> workers;
    workers.reserve(chunks.size());
    for (Chunk &chunk : chunks) {
        workers.emplace_back([&chunk, &done, &finished] {
            chunk.start = logSumTo(static_cast<int>(chunk.first - 1));
            verifyChunk(chunk, done);
            ++finished;
        });
    }
    const bool showProgress = stderrIsTerminal();
    const long long total = to - from + 1;
    while (showProgress && finished < threads) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double rate = static_cast<double>(done) / seconds;
        const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0.0;
        std::fprintf(stderr, "\r%5.1f%% done, %.2e n/s, about %.0f s left   ",
                     100.0 * static_cast<double>(done) / static_cast<double>(total), rate, left);
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    if (showProgress) {
        std::fputs("\n", stderr);
    }

    Chunk all;
    for (std::size_t t = 0; t < chunks.size(); ++t) {
        const Chunk &chunk = chunks[t];
        if (t + 1 < chunks.size() && !sameBits(chunk.running, chunks[t + 1].start)) {
            reportMismatch(chunk.last, "the running sum differs from logSumTo");
            ++all.mismatches;
        }
        all.checked += chunk.checked;
        all.mismatches += chunk.mismatches;
        if (chunk.worstRatio > all.worstRatio) {
            all.worstRatio = chunk.worstRatio;
            all.worstN = chunk.worstN;
        }
        all.declines.insert(all.declines.end(), chunk.declines.begin(), chunk.declines.end());
    }
    if (declines != nullptr) {
        bool written = true;
        for (const long long n : all.declines) {
            written = std::fprintf(declines, "%lld\n", n) > 0 && written;
        }
        if (std::fclose(declines) != 0 || !written) {
            std::fprintf(stderr, "factorial-verify: cannot write %s\n", declinesFile);
            return 1;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The last chunk's sum runs from 2 to TO, so its largest compensation is the range's.
    std::printf("%lld threads, %.0f s; largest compensation %.3g\n", threads, seconds,
                chunks.back().running.largestCompensation);
    std::printf("checked %lld n from %lld to %lld: %zu declines, %lld mismatches, largest error "
                "%.3g of the bound at n = %lld\n",
                all.checked, from, to, all.declines.size(), all.mismatches, all.worstRatio,
                all.worstN);
    return all.mismatches == 0 ? 0 : 1;
}
