// The model of lastOccur's steps that the technique guide draws (guide/halving_model.hpp),
// against the operation itself on the guide's example, for every key from below the smallest
// value to above the largest: the same answer, and probes that keep to what the halving allows.
#include "../guide/halving_model.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

int lastOccur(const int values[], int count, int key);

namespace {

// The last position that holds the key, or -1, found by looking at every position.
int lastByScan(const std::vector<int> &values, int key) {
    int last = -1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == key) {
            last = static_cast<int>(i);
        }
    }
    return last;
}

} // namespace

TEST(HalvingModel, GivesTheOperationsAnswerForEveryKey) {
    const std::vector<int> &values = halvingExample;
    const auto count = static_cast<int>(values.size());
    for (int key = values.front() - 1; key <= values.back() + 1; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        EXPECT_EQ(lastOccur(values.data(), count, key), halvingSteps(values, key).result);
    }
}

// Each probe reads inside its range, the last position holding the key (when one does) is never
// ruled out, each step keeps at most half of the range, and the search ends empty exactly when
// it answers -1.
TEST(HalvingModel, EveryProbeKeepsTheInvariant) {
    const std::vector<int> &values = halvingExample;
    const auto count = static_cast<int>(values.size());
    for (int key = values.front() - 1; key <= values.back() + 1; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        const HalvingRun run = halvingSteps(values, key);
        const int answer = lastByScan(values, key);
        ASSERT_FALSE(run.probes.empty());
        EXPECT_EQ(0, run.probes.front().low);
        EXPECT_EQ(count - 1, run.probes.front().high);
        for (std::size_t p = 0; p < run.probes.size(); ++p) {
            const Probe &probe = run.probes[p];
            EXPECT_LE(probe.low, probe.mid);
            EXPECT_LE(probe.mid, probe.high);
            if (answer >= 0) {
                EXPECT_LE(probe.low, answer);
                EXPECT_GE(probe.high, answer);
            }
            if (p + 1 < run.probes.size()) {
                const Probe &next = run.probes[p + 1];
                EXPECT_LE(2 * (next.high - next.low + 1), probe.high - probe.low + 1);
            }
        }
        if (run.result < 0) {
            EXPECT_GT(run.low, run.high);
        } else {
            EXPECT_EQ(run.result, run.probes.back().mid);
        }
    }
}
