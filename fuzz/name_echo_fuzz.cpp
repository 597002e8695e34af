// Feeds arbitrary bytes to name-echo and checks every run against the console model.
#include "in_process.hpp"

int name_echo_main();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return fuzzOne(
        data, size, name_echo_main, [](std::string_view) { return true; }, nameEchoMismatch);
}
