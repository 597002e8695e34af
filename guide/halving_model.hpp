// The steps of lastOccur's halving search, as a model: the range [low, high] and the position mid
// that each probe reads. lastOccur keeps its steps to itself, so the technique guide draws them
// from this copy of its loop, and a test holds the copy to the operation on the guide's example.
#pragma once

#include <cstddef>
#include <vector>

// The sorted array that the guide searches, with runs of equal values and gaps between them.
inline const std::vector<int> halvingExample{1, 3, 3, 5, 8, 8, 8, 8, 9, 12};

struct Probe {
    int low;
    int high;
    int mid;
};

struct HalvingRun {
    std::vector<Probe> probes;
    int low = 0; // the range when the search ends; empty when low > high
    int high = -1;
    int result = -1;
};

// The probes of a search for the last position holding key in the sorted values, and its result.
inline HalvingRun halvingSteps(const std::vector<int> &values, int key) {
    HalvingRun run;
    int low = 0;
    int high = static_cast<int>(values.size()) - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        run.probes.push_back({low, high, mid});
        const auto at = [&](int i) { return values[static_cast<std::size_t>(i)]; };
        if (at(mid) > key) {
            high = mid - 1;
        } else if (at(mid) == key && (mid == high || at(mid + 1) != key)) {
            run.result = mid;
            break;
        } else {
            low = mid + 1;
        }
    }
    run.low = low;
    run.high = high;
    return run;
}
