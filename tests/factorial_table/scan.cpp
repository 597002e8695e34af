// Scans every n from 2 to INT_MAX for the n whose log10 n! lies closest to a whole number, which
// are the hardest cases for a digit count. It prints each n whose running compensated sum lies
// within that sum's own error bound, n * 2^-47, of a whole number, so no case that is truly
// closer can be missed; make_table.py then measures each candidate with arbitrary precision.
//
// Output: one line per candidate, "n distance", in increasing n.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Compensated {
    double sum = 0.0;
    double compensation = 0.0;

    void add(double term) {
        const double next = sum + term;
        compensation +=
            std::fabs(sum) >= std::fabs(term) ? (sum - next) + term : (term - next) + sum;
        sum = next;
    }
};

Compensated sumOfLogs(long long first, long long last) {
    Compensated total;
    for (long long i = first; i <= last; ++i) {
        total.add(std::log10(static_cast<double>(i)));
    }
    return total;
}

std::vector<std::pair<long long, double>> scan(Compensated running, long long first,
                                               long long last) {
    std::vector<std::pair<long long, double>> found;
    for (long long n = first; n <= last; ++n) {
        running.add(std::log10(static_cast<double>(n)));
        const double whole = std::floor(running.sum);
        double fraction = (running.sum - whole) + running.compensation;
        fraction -= std::floor(fraction);
        const double distance = std::min(fraction, 1.0 - fraction);
        if (distance < static_cast<double>(n) * 0x1p-47 + 1e-9) {
            found.emplace_back(n, distance);
        }
    }
    return found;
}

} // namespace

int main() {
    const long long last = INT_MAX;
    const auto threads = static_cast<long long>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<long long> starts;
    for (long long t = 0; t <= threads; ++t) {
        starts.push_back(2 + (last - 1) * t / threads);
    }

    // First the total of each chunk, then each chunk is scanned from the sum of those before it.
    std::vector<Compensated> totals(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < totals.size(); ++t) {
        workers.emplace_back([&, t] { totals[t] = sumOfLogs(starts[t], starts[t + 1] - 1); });
    }
    for (auto &worker : workers) {
        worker.join();
    }
    workers.clear();

    std::vector<std::vector<std::pair<long long, double>>> found(totals.size());
    Compensated base;
    for (std::size_t t = 0; t < totals.size(); ++t) {
        workers.emplace_back([&, t, base] { found[t] = scan(base, starts[t], starts[t + 1] - 1); });
        base.add(totals[t].sum);
        base.add(totals[t].compensation);
    }
    for (auto &worker : workers) {
        worker.join();
    }
    for (const auto &chunk : found) {
        for (const auto &[n, distance] : chunk) {
            std::printf("%lld %.3g\n", n, distance);
        }
    }
    return 0;
}
