// Exhaustive enumeration of small arrays for comparing an operation with a slow reference.
#pragma once

#include <cstddef>
#include <vector>

// Calls visit on every array of length 0 to maxLength over the alphabet, shorter ones first.
template <typename Visit>
void forEachArray(const std::vector<int> &alphabet, std::size_t maxLength, Visit visit) {
    for (std::size_t length = 0; length <= maxLength; ++length) {
        std::vector<std::size_t> digits(length, 0);
        std::vector<int> array(length);
        while (true) {
            for (std::size_t i = 0; i < length; ++i) {
                array[i] = alphabet[digits[i]];
            }
            visit(array);
            // Count up in base alphabet.size(); wrapping past the last digit ends this length.
            std::size_t i = 0;
            while (i < length && ++digits[i] == alphabet.size()) {
                digits[i++] = 0;
            }
            if (i == length) {
                break;
            }
        }
    }
}
