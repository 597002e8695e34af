// max-even-odd: writes the length of the longest run of neighbours of alternating parity in a
// built-in array of six integers. Reads nothing.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>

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

namespace {

constexpr const char *programName = "max-even-odd";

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
    const int values[] = {5, 10, 20, 6, 3, 8};
    const int count = 6;
    std::cout << maxEvenOdd(values, count);
    return flushOutput() ? 0 : 1;
}
