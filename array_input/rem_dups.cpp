// rem-dups: reads a count and that many sorted integers from standard input, drops repeated
// values in place, and writes the kept count followed directly by the whole array.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

// Moves one of each run of equal values to the front and returns the kept count; only repeats
// of the last kept value are dropped, and an empty array keeps nothing.
int remDups(int values[], int count) {
    if (count <= 0) {
        return 0;
    }
    int kept = 1;
    // The value at kept - 1, held in a variable so the loop need not reload what it just stored.
    int lastKept = values[0];
    for (int i = 1; i < count; ++i) {
        // The last kept value is always the one read at i - 1, which was either kept or dropped
        // for being equal to it, so each value equal to the one before it is dropped.
        if (values[i] != lastKept) {
            lastKept = values[i];
            values[kept] = lastKept;
            ++kept;
        }
    }
    return kept;
}

namespace {

constexpr const char *programName = "rem-dups";

// Shows input bytes in a diagnostic: printable ASCII as it is, but for " and \, which are
// escaped, and every other byte as \xHH, so that no byte can act on the terminal that shows it.
std::string quoted(const std::string &bytes) {
    std::string shown = "\"";
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            shown += '\\';
            shown += byte;
        } else if (code >= 0x20 && code < 0x7f) {
            shown += byte;
        } else {
            constexpr const char *hexDigits = "0123456789abcdef";
            shown += "\\x";
            shown += hexDigits[code / 16];
            shown += hexDigits[code % 16];
        }
    }
    return shown + "\"";
}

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

// Describes what stood where a number was expected, once extraction has failed there: a number
// out of range, or the token, quoted and cut after its first 32 bytes.
std::string unreadNumber(char first, int stored) {
    // A failed extraction stores the nearest limit when the number is too large, and zero
    // when there is no number at all.
    if (stored == INT_MAX || stored == INT_MIN) {
        return "a number outside the int range";
    }
    std::cin.clear();
    // A leading sign has already been consumed; put it back in front of the rest of the token.
    std::string token = (first == '+' || first == '-') ? std::string(1, first) : std::string();
    const auto inToken = [] {
        const int next = std::cin.peek();
        return next != std::char_traits<char>::eof() && std::isspace(next) == 0;
    };
    constexpr std::size_t shownLength = 32;
    while (token.size() < shownLength && inToken()) {
        token += static_cast<char>(std::cin.get());
    }
    return quoted(token) + (inToken() ? "..." : "");
}

// Reads one int by formatted extraction. On failure writes one line to standard error, the read
// error or what stood where `what` was expected ("value 3 of 7" for number 3 of 7, when `of` is
// not 0), and returns nothing.
std::optional<int> readInt(const char *what, int number = 0, int of = 0) {
    std::string found = "end of input";
    // The sentry flushes the tied output and skips blanks, leaving the first byte to look at.
    if (const std::istream::sentry atNumber(std::cin); atNumber) {
        const auto first = static_cast<char>(std::cin.rdbuf()->sgetc());
        int value = 0;
        // A read error can also end a number, and the extraction then succeeds with the digits
        // read before it; only the error indicator tells that the number may go on.
        if (std::cin >> value && !readFailed()) {
            return value;
        }
        if (!readFailed()) {
            found = unreadNumber(first, value);
        }
    }
    if (readFailed()) {
        // A library may turn memory that ran out inside a read into a failed read; malloc
        // leaves ENOMEM behind then.
        if (errno == ENOMEM) {
            outOfMemory();
            return std::nullopt;
        }
        const std::string why = reason();
        std::cerr << programName << ": cannot read standard input" << why << '\n';
        return std::nullopt;
    }
    std::cerr << programName << ": expected " << what;
    if (of != 0) {
        std::cerr << ' ' << number << " of " << of;
    }
    std::cerr << ", found " << found << '\n';
    return std::nullopt;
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

    const std::optional<int> count = readInt("the count");
    if (!count) {
        return 1;
    }
    if (*count < 0) {
        std::cerr << programName << ": the count must not be negative, found " << *count << '\n';
        return 1;
    }

    // Left uninitialised on purpose: the pages of a large array are only committed as values
    // arrive, so a count that the input does not back costs no memory before it is reported.
    const std::unique_ptr<int[]> storage(new (std::nothrow) int[static_cast<std::size_t>(*count)]);
    if (!storage) {
        std::cerr << programName << ": not enough memory for " << *count
                  << (*count == 1 ? " value\n" : " values\n");
        return 1;
    }
    int *const values = storage.get();
    for (int i = 0; i < *count; ++i) {
        const std::optional<int> value = readInt("value", i + 1, *count);
        if (!value) {
            return 1;
        }
        values[i] = *value;
    }

    std::cout << remDups(values, *count);
    // Once a write has failed, the rest would be lost too.
    for (int i = 0; i < *count && std::cout; ++i) {
        std::cout << values[i] << ' ';
    }
    return flushOutput() ? 0 : 1;
}
