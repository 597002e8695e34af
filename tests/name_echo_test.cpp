// name-echo: the line read is echoed byte for byte, and the prompt comes before any input.
#include "console.hpp"
#include "process.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

using namespace std::string_literals;

namespace {

const std::string program = std::string(PROGRAM_DIR) + "/name-echo";
const std::string prompt = "Enter your name";
const std::string echo = "Enter your name is ";

ConsoleCase echoes(const std::string &input, const std::string &name) {
    return {input, prompt + echo + name, "", 0};
}

class NameEchoConsole : public testing::TestWithParam<ConsoleCase> {};

} // namespace

TEST_P(NameEchoConsole, WritesExactlyTheExpectedBytes) {
    expectExactRun(program, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, NameEchoConsole,
                         testing::Values(echoes("hello\n", "hello"),
                                         echoes("  Ada \t Lovelace  \n", "  Ada \t Lovelace  "),
                                         echoes("first\nsecond\n", "first"),
                                         echoes("no final newline", "no final newline"),
                                         echoes("windows\r\n", "windows\r"),
                                         echoes("caf\xc3\xa9 \xff\xfe\n", "caf\xc3\xa9 \xff\xfe"),
                                         echoes("nul\0byte\n"s, "nul\0byte"s),
                                         echoes("\x1b[31mred\x1b[0m\n", "\x1b[31mred\x1b[0m")));

INSTANTIATE_TEST_SUITE_P(Empty, NameEchoConsole,
                         testing::Values(echoes("", ""), echoes("\n", ""),
                                         echoes("\nsecond\n", "")));

INSTANTIATE_TEST_SUITE_P(Huge, NameEchoConsole,
                         testing::Values(echoes(std::string(8 << 20, 'n') + "\nrest",
                                                std::string(8 << 20, 'n'))));

TEST(NameEchoConsoleTiming, PromptArrivesBeforeAnyInputIsWritten) {
    Process process(program);
    EXPECT_EQ(prompt, process.awaitOutput(prompt.size(), std::chrono::seconds(10)));
    const ProcessResult result = process.finish("Grace\n");
    EXPECT_EQ(prompt + echo + "Grace", result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0, result.status);
}

TEST(NameEchoConsoleArguments, AreIgnored) {
    const ProcessResult result = runProcess(program, "Ada\n", {"--help", "Bob"});
    EXPECT_EQ(prompt + echo + "Ada", result.out);
    EXPECT_EQ(0, result.status);
}
