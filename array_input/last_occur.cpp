// last-occur: reads a count, that many sorted integers and then a key from standard input,
// and writes the last position that holds the key, or -1, after a prompt.
#include <cctype>
#include <climits>
#include <cstddef>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>

// Returns the last position of a sorted array that holds the key by halving the range; returns
// -1 when no position holds it, and at once when the count is 0 or less.
int lastOccur(const int values[], int count, int key) {
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        // low + high could overflow once the array holds more than half of INT_MAX values.
        const int mid = low + (high - low) / 2;
        if (values[mid] > key) {
            high = mid - 1;
        } else if (values[mid] == key && (mid == high || values[mid + 1] != key)) {
            // Nothing above mid in the range can hold the key any more.
            return mid;
        } else {
            // The value at mid is below the key, or more copies of the key follow it.
            low = mid + 1;
        }
    }
    return -1;
}

namespace {

constexpr const char *programName = "last-occur";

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

    // std::cin stays tied to std::cout, so the prompt is flushed before the key is read.
    std::cout << "Enter the element you want to search:";
    const std::optional<int> key = readInt(found);
    if (!key) {
        reportExpected("the key", found);
        return 1;
    }
    std::cout << lastOccur(values, *count, *key);
    return 0;
}
