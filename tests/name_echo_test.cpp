// name-echo: the line read is echoed byte for byte, and the prompt comes before any input.
#include "console.hpp"
#include "process.hpp"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

int name_echo_main();

using namespace std::string_literals;

namespace {

const std::string program = PROGRAM_PATH;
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
                                         // Text mode reads \r\n as \n.
                                         echoes("windows\r\n", textMode ? "windows" : "windows\r"),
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

namespace {

// Gives the bytes it holds, then fails as a device with a read error would.
class FailingInput : public std::streambuf {
  public:
    explicit FailingInput(std::string bytes) : bytes_(std::move(bytes)) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

  protected:
    int_type underflow() override {
        errno = EIO;
        throw std::runtime_error("read error");
    }

  private:
    std::string bytes_;
};

} // namespace

// The program's own main, run in this process on input that fails after the first bytes.
TEST(NameEchoReadError, InTheMiddleOfALineKeepsWhatWasRead) {
    // Set once before any stream is redirected, since the program's own call would otherwise
    // put the standard buffers back.
    std::ios::sync_with_stdio(false);
    std::string line;
    for (int i = 0; i < 100000; ++i) {
        line += static_cast<char>('!' + i % 89);
    }
    FailingInput in(line);
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf *const savedIn = std::cin.rdbuf(&in);
    std::streambuf *const savedOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf *const savedErr = std::cerr.rdbuf(err.rdbuf());
    const int status = name_echo_main();
    std::cin.rdbuf(savedIn);
    std::cout.rdbuf(savedOut);
    std::cerr.rdbuf(savedErr);
    EXPECT_TRUE(out.str() == prompt + echo + line) << out.str().size() << " bytes";
    EXPECT_EQ("name-echo: cannot read standard input: Input/output error\n", err.str());
    EXPECT_EQ(1, status);
}
