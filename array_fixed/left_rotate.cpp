// left-rotate: rotates a built-in array of eight integers left by one place and writes it,
// each value followed by one blank. Reads nothing.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>

// Moves every value one place towards the front and the first to the end; a count below 1
// leaves the array untouched.
void leftRotateby1(int values[], int count) {
    if (count < 1) {
        return;
    }
    const int first = values[0];
    for (int i = 1; i < count; ++i) {
        values[i - 1] = values[i];
    }
    values[count - 1] = first;
}

namespace {

constexpr const char *programName = "left-rotate";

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
    int values[] = {23, 45, 56, 43, 67, 90, 12, 24};
    const int count = 8;
    leftRotateby1(values, count);
    for (int i = 0; i < count; ++i) {
        std::cout << values[i] << ' ';
    }
    return flushOutput() ? 0 : 1;
}
