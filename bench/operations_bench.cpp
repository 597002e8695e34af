// Each operation against its standard-library counterpart, on sizes from 2^10 to 2^24 values.
// The operations come from the programs' own sources, compiled in with main renamed.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

int remDups(int values[], int count);
int lastOccur(const int values[], int count, int key);
void leftRotateby1(int values[], int count);
int maxEvenOdd(const int values[], int count);
long long digitsInFactorial(int n);

namespace {

// The counterparts are kept out of line like the operations, which live in other translation
// units, so that both sides pay the same call and neither is tuned to the benchmark loop.
[[gnu::noinline]] int stdUnique(int values[], int count) {
    return static_cast<int>(std::unique(values, values + count) - values);
}

[[gnu::noinline]] int upperBoundLast(const int values[], int count, int key) {
    const int *const after = std::upper_bound(values, values + count, key);
    return after != values && *(after - 1) == key ? static_cast<int>(after - values) - 1 : -1;
}

[[gnu::noinline]] void stdRotate(int values[], int count) {
    std::rotate(values, values + 1, values + count);
}

// The least work that still reads every value once.
[[gnu::noinline]] unsigned readOnly(const int values[], int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += static_cast<unsigned>(values[i]);
    }
    return sum;
}

// The textbook loop: a plain double accumulator, which drifts for large n.
[[gnu::noinline]] long long plainDoubleLoop(int n) {
    double sum = 0.0;
    // A long long counter, as an int one would overflow after n = INT_MAX.
    for (long long i = 2; i <= n; ++i) {
        sum += std::log10(static_cast<double>(i));
    }
    return static_cast<long long>(std::floor(sum)) + 1;
}

constexpr std::int64_t smallest = 1 << 10;
constexpr std::int64_t largest = 1 << 24;

// Sorted values in runs of 1 to 8 equal values.
std::vector<int> sortedWithRuns(std::int64_t size) {
    std::mt19937 random(1);
    std::vector<int> values(static_cast<std::size_t>(size));
    int value = -static_cast<int>(size / 8);
    for (std::size_t i = 0; i < values.size();) {
        const std::size_t run = 1 + random() % 8;
        for (std::size_t j = 0; j < run && i < values.size(); ++j, ++i) {
            values[i] = value;
        }
        value += 1 + static_cast<int>(random() % 3);
    }
    return values;
}

std::vector<int> randomValues(std::int64_t size) {
    std::mt19937 random(2);
    std::vector<int> values(static_cast<std::size_t>(size));
    for (int &v : values) {
        v = static_cast<int>(random());
    }
    return values;
}

// Both compact a fresh copy of the same input each time; only the call itself is timed.
template <typename Compact> void compactRuns(benchmark::State &state, Compact compact) {
    const std::vector<int> input = sortedWithRuns(state.range(0));
    std::vector<int> work(input.size());
    const int count = static_cast<int>(input.size());
    for ([[maybe_unused]] auto _ : state) {
        std::copy(input.begin(), input.end(), work.begin());
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(compact(work.data(), count));
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void remDupsBench(benchmark::State &state) {
    compactRuns(state, [](int *values, int count) { return remDups(values, count); });
}

void stdUniqueBench(benchmark::State &state) {
    compactRuns(state, [](int *values, int count) { return stdUnique(values, count); });
}

// 1024 searches per iteration, for keys that are all present or all absent.
template <typename Search> void searchKeys(benchmark::State &state, Search search) {
    const std::vector<int> values = sortedWithRuns(state.range(0));
    const bool present = state.range(1) != 0;
    std::mt19937 random(3);
    std::vector<int> keys(1024);
    for (int &key : keys) {
        const int value = values[random() % values.size()];
        // Runs step by 1 to 3, so value + 1 is absent whenever the next run starts higher.
        key = present ? value : value + 1;
    }
    const int count = static_cast<int>(values.size());
    for ([[maybe_unused]] auto _ : state) {
        for (const int key : keys) {
            benchmark::DoNotOptimize(search(values.data(), count, key));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

void lastOccurBench(benchmark::State &state) {
    searchKeys(state,
               [](const int *values, int count, int key) { return lastOccur(values, count, key); });
}

void upperBoundBench(benchmark::State &state) {
    searchKeys(state, [](const int *values, int count, int key) {
        return upperBoundLast(values, count, key);
    });
}

template <typename Rotate> void rotateOnce(benchmark::State &state, Rotate rotate) {
    std::vector<int> values = randomValues(state.range(0));
    const int count = static_cast<int>(values.size());
    for ([[maybe_unused]] auto _ : state) {
        rotate(values.data(), count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void leftRotateBench(benchmark::State &state) {
    rotateOnce(state, [](int *values, int count) { leftRotateby1(values, count); });
}

void stdRotateBench(benchmark::State &state) {
    rotateOnce(state, [](int *values, int count) { stdRotate(values, count); });
}

template <typename Scan> void scanArray(benchmark::State &state, Scan scan) {
    const std::vector<int> values = randomValues(state.range(0));
    const int count = static_cast<int>(values.size());
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(scan(values.data(), count));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) *
                            static_cast<std::int64_t>(sizeof(int)));
}

void maxEvenOddBench(benchmark::State &state) {
    scanArray(state, [](const int *values, int count) { return maxEvenOdd(values, count); });
}

void readOnlyBench(benchmark::State &state) {
    scanArray(state, [](const int *values, int count) { return readOnly(values, count); });
}

void digitsInFactorialBench(benchmark::State &state) {
    const auto n = static_cast<int>(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(digitsInFactorial(n));
    }
    state.SetItemsProcessed(state.iterations() * (n - 1));
}

void plainDoubleLoopBench(benchmark::State &state) {
    const auto n = static_cast<int>(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(plainDoubleLoop(n));
    }
    state.SetItemsProcessed(state.iterations() * (n - 1));
}

void arraySizes(benchmark::internal::Benchmark *b) {
    b->RangeMultiplier(4)->Range(smallest, largest);
}

void searchSizes(benchmark::internal::Benchmark *b) {
    for (std::int64_t size = smallest; size <= largest; size *= 4) {
        b->Args({size, 1})->Args({size, 0});
    }
    b->ArgNames({"size", "present"});
}

void factorialSizes(benchmark::internal::Benchmark *b) {
    for (std::int64_t n = 1000; n <= 100'000'000; n *= 10) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMillisecond);
}

// The n where the fast sum declines and the fallback decides, against 10^8 and the top of the
// range, where it does not. A run takes seconds, so each is run once.
void hardFactorialSizes(benchmark::internal::Benchmark *b) {
    for (const std::int64_t n : {100'000'000, 268'666'242, 1'430'841'730, 2'147'357'760, INT_MAX}) {
        b->Arg(n);
    }
    b->Unit(benchmark::kSecond)->Iterations(1);
}

} // namespace

BENCHMARK(remDupsBench)->Apply(arraySizes)->UseManualTime();
BENCHMARK(stdUniqueBench)->Apply(arraySizes)->UseManualTime();
BENCHMARK(lastOccurBench)->Apply(searchSizes);
BENCHMARK(upperBoundBench)->Apply(searchSizes);
BENCHMARK(leftRotateBench)->Apply(arraySizes);
BENCHMARK(stdRotateBench)->Apply(arraySizes);
BENCHMARK(maxEvenOddBench)->Apply(arraySizes);
BENCHMARK(readOnlyBench)->Apply(arraySizes);
BENCHMARK(digitsInFactorialBench)->Apply(factorialSizes);
BENCHMARK(plainDoubleLoopBench)->Apply(factorialSizes);
BENCHMARK(digitsInFactorialBench)->Apply(hardFactorialSizes);
BENCHMARK(plainDoubleLoopBench)->Apply(hardFactorialSizes);

BENCHMARK_MAIN();
