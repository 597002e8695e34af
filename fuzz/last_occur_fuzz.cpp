// Feeds arbitrary bytes to last-occur and checks every run against the console model.
#include "in_process.hpp"

int last_occur_main();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return fuzzOne(data, size, last_occur_main, arrayInputFitsModel, lastOccurMismatch);
}
