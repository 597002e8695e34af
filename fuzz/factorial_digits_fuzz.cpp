// Feeds arbitrary bytes to factorial-digits and checks every run against the console model.
#include "in_process.hpp"

int factorial_digits_main();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return fuzzOne(data, size, factorial_digits_main, factorialInputFitsModel,
                   factorialDigitsMismatch);
}
