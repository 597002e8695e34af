// name-echo: prompts for a name, reads one whole line from standard input and writes it back
// after "Enter your name is ", byte for byte.
#include <cerrno>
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
    std::ios::sync_with_stdio(false);
    std::string name;
    // Flushed and checked here, so that a prompt that cannot be shown ends the run before it
    // waits for input.
    std::cout << "Enter your name";
    if (!flushOutput()) {
        return 1;
    }
    std::getline(std::cin, name);
    // The end of input gives an empty or partial name; a read that failed otherwise leaves the
    // stream bad.
    if (std::cin.bad()) {
        const std::string why = reason();
        std::cerr << programName << ": cannot read standard input" << why << '\n';
        return 1;
    }
    std::cout << "Enter your name is " << name;
    return flushOutput() ? 0 : 1;
}
