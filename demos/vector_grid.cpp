// vector-grid: fills three growable rows with two copies of 10 each and writes the grid row by
// row, each value followed by one blank. Reads nothing.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char *programName = "vector-grid";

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
    const int rowCount = 3;
    const int columnCount = 2;
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(rowCount));

    // Nothing is reserved: each row grows one value at a time through push_back.
    for (auto &row : rows) {
        for (int column = 0; column < columnCount; ++column) {
            row.push_back(10);
        }
    }

    for (const auto &row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            std::cout << row[column] << ' ';
        }
    }
    return flushOutput() ? 0 : 1;
}
