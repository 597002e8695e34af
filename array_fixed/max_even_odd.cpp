// max-even-odd: writes the length of the longest run of neighbours of alternating parity in a
// built-in array of six integers. Reads nothing.
#include <algorithm>
#include <iostream>

// Returns the length of the longest stretch in which each value's parity differs from the one
// before it; an empty array has no run and gives 0.
int maxEvenOdd(const int values[], int count) {
    if (count <= 0) {
        return 0;
    }
    int current = 1;
    int best = 1;
    for (int i = 1; i < count; ++i) {
        // Testing the remainder against zero keeps negative values right: -3 % 2 is -1.
        const bool alternates = (values[i] % 2 == 0) != (values[i - 1] % 2 == 0);
        // A mask rather than a branch: with random parities a branch is mispredicted half the
        // time. All ones extends the current run, zero starts a new one of length 1.
        const int extend = -static_cast<int>(alternates);
        current = (current & extend) + 1;
        best = std::max(best, current);
    }
    return best;
}

int main() {
    const int values[] = {5, 10, 20, 6, 3, 8};
    const int count = 6;
    std::cout << maxEvenOdd(values, count);
    return 0;
}
