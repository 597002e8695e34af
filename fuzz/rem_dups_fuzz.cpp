// Feeds arbitrary bytes to rem-dups and checks every run against the console model.
#include "in_process.hpp"

int rem_dups_main();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return fuzzOne(data, size, rem_dups_main, arrayInputFitsModel, remDupsMismatch);
}
