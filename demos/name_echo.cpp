// name-echo: prompts for a name, reads one whole line from standard input and writes it back
// after "Enter your name is ", byte for byte, a piece at a time.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>

namespace {

constexpr const char *programName = "name-echo";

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

// Whether reading stopped on an error rather than at the end of the input: some standard
// libraries mark the stream bad, others only set the error indicator of the C stream below it.
bool readFailed() {
    return std::cin.bad() || std::ferror(stdin) != 0;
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
    std::ios::sync_with_stdio(false);
    // The line is read and echoed a piece at a time, so a line of any length costs the same
    // memory; getline stores a NUL after each piece, hence the extra byte.
    constexpr std::streamsize pieceSize = 65536;
    std::string piece(static_cast<std::size_t>(pieceSize) + 1, '\0');
    std::cout << "Enter your name";
    for (bool first = true;; first = false) {
        // Checked before each read, so that output that cannot be written ends the run before
        // it waits for input, and what was echoed is out before a read error is reported.
        if (!flushOutput()) {
            return 1;
        }
        std::cin.getline(piece.data(), pieceSize + 1);
        std::streamsize length = std::cin.gcount();
        const bool failed = readFailed();
        // A full piece sets failbit with the line still going on, and the end of input sets
        // eofbit; otherwise the newline ended the line, counted in gcount but not stored.
        const bool lineGoesOn = !failed && std::cin.fail() && !std::cin.eof();
        if (lineGoesOn) {
            std::cin.clear();
        } else if (!failed && !std::cin.eof()) {
            --length;
        }
        if (first && (length > 0 || !failed)) {
            std::cout << "Enter your name is ";
        }
        std::cout.write(piece.data(), length);
        if (failed) {
            // A library may turn memory that ran out inside a read into a failed read; malloc
            // leaves ENOMEM behind then.
            if (errno == ENOMEM) {
                return outOfMemory();
            }
            // What was read before the error is echoed first, as cat does, and before the line
            // is built, which needs memory; the flush must not change the reason meanwhile.
            const int readError = errno;
            if (!flushOutput()) {
                return 1;
            }
            errno = readError;
            const std::string why = reason();
            std::cerr << programName << ": cannot read standard input" << why << '\n';
            return 1;
        }
        if (!lineGoesOn) {
            return flushOutput() ? 0 : 1;
        }
    }
}
