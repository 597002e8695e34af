// Runs a program's own main, renamed, inside the fuzzer: the fuzz data becomes standard input
// and what the program writes is captured, so each input costs no process start.
#pragma once

#include "console_model.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

inline ProgramRun runInProcess(int (*programMain)(), const std::string &input) {
    // Done once before any stream is redirected: the first call would replace the buffers.
    static const bool unsynced = [] { return std::ios::sync_with_stdio(false); }();
    static_cast<void>(unsynced);

    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf *const savedIn = std::cin.rdbuf(in.rdbuf());
    std::streambuf *const savedOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf *const savedErr = std::cerr.rdbuf(err.rdbuf());
    const int status = programMain();
    std::cout.flush();
    std::cin.rdbuf(savedIn);
    std::cout.rdbuf(savedOut);
    std::cerr.rdbuf(savedErr);
    return {out.str(), err.str(), status};
}

// One fuzz input: skip what the model cannot afford, run the program, and stop the fuzzer with
// the reason when the run breaks the contract.
inline int fuzzOne(const std::uint8_t *data, std::size_t size, int (*programMain)(),
                   bool (*fitsModel)(std::string_view),
                   std::string (*mismatch)(std::string_view, const ProgramRun &)) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    if (!fitsModel(input)) {
        return -1; // keeps the input out of the corpus
    }
    const ProgramRun run = runInProcess(programMain, input);
    const std::string why = mismatch(input, run);
    if (!why.empty()) {
        std::fprintf(stderr, "contract broken: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
