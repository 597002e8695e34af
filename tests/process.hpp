// Runs a program as a child process with pipes on its standard streams, so that console tests
// see exactly the bytes and the exit status that a user would. process_posix.cpp and
// process_windows.cpp implement it for the two kinds of system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#else
#include <sys/types.h>
#endif

// AddressSanitizer maps shadow memory for every allocation it hands out, so resident sizes
// measured under it say nothing about the program itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentSizeIsMeaningful = false;
#elif defined(__has_feature)
constexpr bool residentSizeIsMeaningful = !__has_feature(address_sanitizer);
#else
constexpr bool residentSizeIsMeaningful = true;
#endif

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;        // the exit status, or 128 + the signal that ended the child
    long maxResidentKb = 0; // the peak resident size, on POSIX of the child's whole life
};

// The standard streams of the child that are one pseudo-terminal, as in a terminal window.
enum class Terminal {
    none,
    input,          // standard input only; the others are pipes
    inputAndOutput, // standard input and output; standard error is a pipe
    all,            // all three, as in a terminal window
};

// Standard streams of the child that are not pipes to the test.
struct Redirections {
    std::string input{};      // a file to read standard input from, when not empty
    std::string output{};     // a file to write standard output to, when not empty
    bool closeOutput = false; // start the child with standard output closed
    bool closeInput = false;  // start the child with standard input closed
    // Standard output a pipe that nobody reads any more, so that every write fails.
    bool brokenOutput = false;
    // Standard input a stream that delivers these bytes and then fails with an error, as a
    // connection that is reset does; POSIX only (posixOnly in platform.hpp).
    std::optional<std::string> inputBeforeError{};
    // The child's address space limited to this many KiB, when not 0; POSIX only.
    long addressSpaceKb = 0;
    // Standard output a file that takes only this many bytes, when not 0, so that output fails
    // part-way through; out is then what the file holds. POSIX only.
    long outputFileLimit = 0;
    // Standard input or output left non-blocking, as another program may leave a shared pipe;
    // POSIX only.
    bool nonBlockingInput = false;
    bool nonBlockingOutput = false;
    // Streams on a terminal, which Process::type types at and Process::hangUp hangs up; what the
    // child writes to it is its output, with no echo of what was typed and newlines as they are.
    // POSIX only.
    Terminal terminal = Terminal::none;
};

class Process {
  public:
    explicit Process(const std::string &path, const std::vector<std::string> &args = {},
                     const Redirections &redirections = {});
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    ~Process();

    // Writes to the child's standard input while collecting what it writes meanwhile.
    void write(std::string_view data);
    // Waits until standard output holds at least `size` bytes, the child closes it, or the
    // timeout passes, and returns all the output collected so far.
    const std::string &awaitOutput(std::size_t size, std::chrono::milliseconds timeout);
    // True once the child has closed its standard output, normally by ending.
    bool outputClosed();
    // Stops reading the child's standard output, as a reader that goes away does; what the
    // child writes after this fails.
    void closeOutput();
    // Types at the child's terminal (Redirections::terminal), as a user at the keyboard does.
    void type(std::string_view keys);
    // Hangs up the child's terminal (Redirections::terminal), as closing a terminal window does:
    // a read that waits on it, and every write to it, fail with EIO.
    void hangUp();
    // Waits until the child has ended or the timeout passes, and returns whether it ended.
    bool awaitEnd(std::chrono::milliseconds timeout);
    // Sends the rest of the input, closes it, and collects everything until the child ends.
    ProcessResult finish(std::string_view input = {});
    // Ends the child at once and returns what it wrote until then.
    ProcessResult kill();

  private:
    void closeInput();
    ProcessResult collect();

#if defined(_WIN32)
    void *process_ = nullptr; // the handles, as the HANDLE that they are
    void *in_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread outReader_;
    std::thread errReader_;
    bool outClosed_ = false;
    std::string outSeen_; // what awaitOutput returns, so that the readers may go on appending
#else
    void pump(std::string_view &pending, int timeoutMs);

    pid_t pid_ = -1;
    int outputFile_ = -1; // Redirections::outputFileLimit's file
    int terminal_ = -1;   // the controlling side of Redirections::terminal's terminal
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
#endif
    ProcessResult result_;
};

// Whether the programs run under an emulator, whose own needs then count in a limit set on the
// child.
bool programsRunUnderEmulator();

// The console tests can run other builds of the eight programs than the ones they were built
// with: CONSOLE_TEST_PROGRAMS is a path in which % stands for the program's name, for example
// build/web/%.js, and CONSOLE_TEST_RUNNER the command that runs such a file, for example node.
// Returns the runner's name when one is set, for the tests that must skip under it; otherwise
// an empty string.
std::string programRunner();

// The path of PROGRAM's other build, CONSOLE_TEST_PROGRAMS with the program's name for its %.
inline std::string otherBuildOf(std::string_view program) {
    const char *pattern = std::getenv("CONSOLE_TEST_PROGRAMS");
    std::string path = pattern != nullptr ? pattern : "";
    const std::size_t at = path.find('%');
    if (at == std::string::npos) {
        throw std::runtime_error("CONSOLE_TEST_PROGRAMS has no % for the program's name");
    }
    return path.replace(at, 1, program);
}

inline ProcessResult runProcess(const std::string &path, std::string_view input,
                                const std::vector<std::string> &args = {},
                                const Redirections &redirections = {}) {
    Process process(path, args, redirections);
    return process.finish(input);
}
