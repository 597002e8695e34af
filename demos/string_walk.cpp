// string-walk: writes the built-in text "quorvelantics" one character at a time by walking it
// from its first character to its last. Reads nothing.
#include <iostream>
#include <string>

int main() {
    const std::string text = "quorvelantics";
    const auto end = text.end();
    for (auto position = text.begin(); position != end; ++position) {
        const char character = *position;
        std::cout.put(character);
    }
    return 0;
}
