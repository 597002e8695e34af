// rem-dups: reads a count and that many sorted integers from standard input, drops repeated
// values in place, and writes the kept count followed directly by the whole array.
#include <cctype>
#include <climits>
#include <cstddef>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>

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
        // Comparing with the last kept value rather than with values[i - 1] keeps the scan right
        // for unsorted input: only repeats of the value kept just before are dropped.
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

// Reads one int by formatted extraction; on failure returns nothing and sets `found` to what
// stood where the number was expected.
std::optional<int> readInt(std::string &found) {
    // The sentry flushes the tied output and skips blanks, leaving the first byte to look at.
    const std::istream::sentry atNumber(std::cin);
    if (!atNumber) {
        found = "end of input";
        return std::nullopt;
    }
    const auto first = static_cast<char>(std::cin.rdbuf()->sgetc());
    int value = 0;
    if (std::cin >> value) {
        return value;
    }
    // A failed extraction stores the nearest limit when the number is too large, and zero
    // when there is no number at all.
    if (value == INT_MAX || value == INT_MIN) {
        found = "a number outside the int range";
        return std::nullopt;
    }
    std::cin.clear();
    // A leading sign has already been consumed; put it back in front of the rest of the token.
    std::string token = (first == '+' || first == '-') ? std::string(1, first) : std::string();
    constexpr std::size_t shownLength = 32;
    while (std::cin.peek() != std::char_traits<char>::eof() && std::isspace(std::cin.peek()) == 0 &&
           token.size() < shownLength) {
        token += static_cast<char>(std::cin.get());
    }
    found = "\"" + token + "\"";
    return std::nullopt;
}

void reportExpected(const std::string &expected, const std::string &found) {
    std::cerr << programName << ": expected " << expected << ", found " << found << '\n';
}

} // namespace

int main() {
    std::ios::sync_with_stdio(false);

    std::string found;
    const std::optional<int> count = readInt(found);
    if (!count) {
        reportExpected("the count", found);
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
        std::cerr << programName << ": not enough memory for " << *count << " values\n";
        return 1;
    }
    int *const values = storage.get();
    for (int i = 0; i < *count; ++i) {
        const std::optional<int> value = readInt(found);
        if (!value) {
            reportExpected("value " + std::to_string(i + 1) + " of " + std::to_string(*count),
                           found);
            return 1;
        }
        values[i] = *value;
    }

    std::cout << remDups(values, *count);
    for (int i = 0; i < *count; ++i) {
        std::cout << values[i] << ' ';
    }
    return 0;
}
