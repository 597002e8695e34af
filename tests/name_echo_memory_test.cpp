// name-echo's memory does not grow with the line. Resident sizes are taken from the child's
// whole life, which starts as a copy of this process, so this process holds nothing large: the
// long line goes through files.
#include "platform.hpp"
#include "process.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <thread>

namespace {

const std::string program = std::string(PROGRAM_DIR) + "/name-echo";

// A block of the long line, which repeats it: its period of 89 bytes divides neither the
// program's pieces nor the block, so that a piece lost, doubled or reordered shows.
std::string lineBlock() {
    constexpr std::size_t period = 89;
    std::string block(period * 736, ' ');
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>('!' + i % period);
    }
    return block;
}

std::filesystem::path scratchFile(const std::string &name) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::filesystem::path(testing::TempDir()) /
           ("name-echo-" + name + "-" + std::to_string(stamp));
}

} // namespace

TEST(NameEchoConsoleMemory, LongLineIsEchoedExactlyInBoundedMemory) {
    // Under a runner the memory is not measured, and what is left to check, every byte across
    // many pieces, needs no more than a few megabytes: node takes a second for each 16 MB.
    const std::size_t length = programRunner().empty() ? 300 << 20 : 8 << 20;
    const std::filesystem::path input = scratchFile("input");
    const std::filesystem::path output = scratchFile("output");
    const std::string block = lineBlock();
    {
        std::ofstream file(input, std::ios::binary);
        for (std::size_t written = 0; written < length; written += block.size()) {
            file << std::string_view(block).substr(0, length - written);
        }
        file << "\nrest";
    }
    std::ofstream(output, std::ios::binary).close();
    const ProcessResult result =
        runProcess(program, "", {}, {.input = input.string(), .output = output.string()});
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0, result.status);
    // A runner's own memory counts in the child's: node alone takes about 50 MB.
    if (residentSizeIsMeaningful && programRunner().empty()) {
        EXPECT_LT(result.maxResidentKb, 32 * 1024);
    }

    const std::string heading = "Enter your nameEnter your name is ";
    EXPECT_EQ(heading.size() + length, std::filesystem::file_size(output));
    std::ifstream echoed(output, std::ios::binary);
    std::string start(heading.size(), '\0');
    echoed.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(heading, start);
    // Compared a block at a time, which keeps this process small and fast under an emulator.
    std::size_t firstWrong = 0;
    std::string got(block.size(), '\0');
    while (firstWrong < length) {
        echoed.read(got.data(), static_cast<std::streamsize>(block.size()));
        const auto size = static_cast<std::size_t>(echoed.gcount());
        const std::size_t same = static_cast<std::size_t>(
            std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(size),
                          block.begin())
                .first -
            got.begin());
        firstWrong += same;
        if (same < size || size < block.size()) {
            break;
        }
    }
    firstWrong = std::min(firstWrong, length);
    EXPECT_EQ(length, firstWrong) << "the first byte that differs";
    echoed.close();
    std::filesystem::remove(input);
    std::filesystem::remove(output);
}

TEST(NameEchoConsoleMemory, EndlessLineDoesNotGrowMemory) {
    if (!residentSizeIsMeaningful) {
        GTEST_SKIP() << "resident sizes under AddressSanitizer are its own";
    }
    if (!programRunner().empty()) {
        GTEST_SKIP() << "the programs run under " << programRunner()
                     << ", whose own memory is above the bound";
    }
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no endless device like /dev/zero to read from";
#endif
    Process process(program, {}, {.input = "/dev/zero", .output = nullDevice});
    // Long enough to read gigabytes; a line held whole would be far past the bound by then.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const ProcessResult result = process.kill();
    EXPECT_EQ("", result.err);
    EXPECT_LT(result.maxResidentKb, 32 * 1024);
}
