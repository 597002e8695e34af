// string-walk: writes the built-in text "quorvelantics" one character at a time by walking it
// from its first character to its last. Reads nothing.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>

namespace {

constexpr const char *programName = "string-walk";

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
    const std::string text = "quorvelantics";
    const auto end = text.end();
    for (auto position = text.begin(); position != end; ++position) {
        const char character = *position;
        std::cout.put(character);
    }
    return flushOutput() ? 0 : 1;
}
