// How the system's text mode changes the bytes that the programs read and write on their
// standard streams: not at all on POSIX systems.
#pragma once

#include <string>
#include <string_view>

#if defined(_WIN32)
// The Windows C runtime writes each \n as \r\n, reads \r\n as \n and ends the input at a Ctrl-Z.
constexpr bool textMode = true;
#else
constexpr bool textMode = false;
#endif

// The bytes that reach a file when a program writes `text` to a standard stream.
inline std::string asWritten(std::string_view text) {
    std::string written;
    for (const char c : text) {
        if (textMode && c == '\n') {
            written += '\r';
        }
        written += c;
    }
    return written;
}

// The bytes that a program reads from a standard stream that holds `input`.
inline std::string asRead(std::string_view input) {
    if (!textMode) {
        return std::string(input);
    }
    std::string read;
    for (std::size_t i = 0; i < input.size() && input[i] != '\x1a'; ++i) {
        if (!(input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n')) {
            read += input[i];
        }
    }
    return read;
}
