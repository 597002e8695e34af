#include "process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::array<int, 2> makePipe() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return ends;
}

void closeFd(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// The words of a command, split at `separator`.
void appendWords(std::vector<std::string> &command, std::string_view words, char separator) {
    for (std::size_t start = 0; start < words.size();) {
        const std::size_t end = std::min(words.find(separator, start), words.size());
        if (end > start) {
            command.emplace_back(words.substr(start, end - start));
        }
        start = end + 1;
    }
}

const char *environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool isOneOfThePrograms(std::string_view name) {
    for (const std::string_view program :
         {"rem-dups", "last-occur", "left-rotate", "max-even-odd", "factorial-digits",
          "vector-grid", "name-echo", "string-walk"}) {
        if (name == program) {
            return true;
        }
    }
    return false;
}

// The command that runs a program: its path and arguments, after the emulator's words when the
// programs were built for another machine, or the runner's when CONSOLE_TEST_PROGRAMS points at
// another build of the eight programs.
std::vector<std::string> commandFor(const std::string &path, const std::vector<std::string> &args) {
    std::vector<std::string> command;
    const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
    const std::string pattern = environment("CONSOLE_TEST_PROGRAMS");
    if (!pattern.empty() && isOneOfThePrograms(name)) {
        appendWords(command, environment("CONSOLE_TEST_RUNNER"), ' ');
        command.push_back(otherBuildOf(name));
    } else {
        // Empty when the programs run on this machine.
        appendWords(command, PROGRAM_EMULATOR, '|');
        command.push_back(path);
    }
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// A stream socket that yields `bytes` and then fails with ECONNRESET: the other end is closed
// while data sent to it is still unread, which resets the connection once what was sent to this
// end has been read. All is in place before the child starts, so the outcome does not depend on
// timing.
int resetAfter(const std::string &bytes) {
    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    const char unread = 'x';
    if (::write(ends[1], &unread, 1) != 1 ||
        (!bytes.empty() &&
         ::write(ends[0], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))) {
        throw std::runtime_error("cannot fill the socket");
    }
    close(ends[0]);
    return ends[1];
}

// Appends what is available on fd; closes it at end of file.
void drain(int &fd, std::string &into) {
    std::array<char, 65536> buffer{};
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        closeFd(fd);
    }
}

} // namespace

std::string programRunner() {
    return std::getenv("CONSOLE_TEST_PROGRAMS") != nullptr ? environment("CONSOLE_TEST_RUNNER")
                                                           : "";
}

bool programsRunUnderEmulator() {
    return std::string_view(PROGRAM_EMULATOR).size() > 0;
}

Process::Process(const std::string &path, const std::vector<std::string> &args,
                 const Redirections &redirections) {
    // A child that stops reading early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    auto in = makePipe();
    auto out = makePipe();
    auto err = makePipe();
    std::vector<std::string> command = commandFor(path, args);
    std::vector<char *> argv;
    argv.reserve(command.size() + 1);
    for (auto &word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::array<int, 2> brokenOutput{-1, -1};
    if (redirections.brokenOutput) {
        brokenOutput = makePipe();
        closeFd(brokenOutput[0]);
    }
    const int failingInput =
        redirections.inputBeforeError ? resetAfter(*redirections.inputBeforeError) : -1;
    if (redirections.outputFileLimit > 0) {
        // A file of its own, gone from the file system as soon as the child has it.
        std::FILE *file = std::tmpfile();
        if (file == nullptr) {
            throw std::runtime_error("tmpfile failed");
        }
        outputFile_ = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
        std::fclose(file);
    }
    int terminalSide = -1;
    if (redirections.terminal != Terminal::none) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) {
            throw std::runtime_error("cannot open a pseudo-terminal");
        }
        terminalSide = open(ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminalSide < 0) {
            throw std::runtime_error("cannot open the pseudo-terminal's other side");
        }
        // What is typed is not echoed, and a newline reaches the test as the child wrote it.
        termios settings{};
        if (tcgetattr(terminalSide, &settings) == 0) {
            settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
            tcsetattr(terminalSide, TCSANOW, &settings);
        }
    }
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (!redirections.input.empty()) {
            const int fd = open(redirections.input.c_str(), O_RDONLY);
            dup2(fd, STDIN_FILENO);
        }
        if (!redirections.output.empty()) {
            const int fd = open(redirections.output.c_str(), O_WRONLY);
            dup2(fd, STDOUT_FILENO);
        }
        if (redirections.closeOutput) {
            close(STDOUT_FILENO);
        }
        if (redirections.closeInput) {
            close(STDIN_FILENO);
        }
        if (brokenOutput[1] >= 0) {
            dup2(brokenOutput[1], STDOUT_FILENO);
        }
        if (failingInput >= 0) {
            dup2(failingInput, STDIN_FILENO);
        }
        if (terminalSide >= 0) {
            dup2(terminalSide, STDIN_FILENO);
            if (redirections.terminal != Terminal::input) {
                dup2(terminalSide, STDOUT_FILENO);
            }
            if (redirections.terminal == Terminal::all) {
                dup2(terminalSide, STDERR_FILENO);
            }
        }
        if (outputFile_ >= 0) {
            dup2(outputFile_, STDOUT_FILENO);
            // A write past the limit then fails with EFBIG instead of ending the child, and an
            // ignored signal stays ignored across exec.
            std::signal(SIGXFSZ, SIG_IGN);
            const auto bytes = static_cast<rlim_t>(redirections.outputFileLimit);
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (redirections.nonBlockingInput) {
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        if (redirections.nonBlockingOutput) {
            fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        }
        if (redirections.addressSpaceKb > 0) {
            const auto bytes = static_cast<rlim_t>(redirections.addressSpaceKb) * 1024;
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    closeFd(brokenOutput[1]);
    if (failingInput >= 0) {
        close(failingInput);
    }
    if (terminalSide >= 0) {
        close(terminalSide);
    }
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (terminal_ >= 0 && redirections.terminal != Terminal::input) {
        // The output comes through the terminal, the pipe stays empty.
        closeFd(out_);
        out_ = terminal_;
    }
    for (const int fd : {in_, out_, err_}) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

Process::~Process() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    closeFd(in_);
    if (out_ == terminal_) {
        out_ = -1;
    }
    closeFd(out_);
    closeFd(err_);
    closeFd(outputFile_);
    closeFd(terminal_);
}

void Process::type(std::string_view keys) {
    while (!keys.empty() && terminal_ >= 0) {
        const ssize_t n = ::write(terminal_, keys.data(), keys.size());
        if (n > 0) {
            keys.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("cannot type at the terminal");
        }
    }
}

void Process::hangUp() {
    if (out_ == terminal_) {
        // What the child writes from now on is lost, as on a closed window.
        out_ = -1;
    }
    closeFd(terminal_);
}

void Process::pump(std::string_view &pending, int timeoutMs) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    if (out_ >= 0) {
        fds[count++] = {out_, POLLIN, 0};
    }
    if (err_ >= 0) {
        fds[count++] = {err_, POLLIN, 0};
    }
    if (in_ >= 0 && !pending.empty()) {
        fds[count++] = {in_, POLLOUT, 0};
    }
    if (count == 0 || poll(fds.data(), count, timeoutMs) <= 0) {
        return;
    }
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        if (fds[i].fd == out_) {
            const bool terminal = out_ == terminal_;
            drain(out_, result_.out);
            if (terminal && out_ < 0) {
                terminal_ = -1;
            }
        } else if (fds[i].fd == err_) {
            drain(err_, result_.err);
        } else {
            const ssize_t n = ::write(in_, pending.data(), pending.size());
            if (n > 0) {
                pending.remove_prefix(static_cast<std::size_t>(n));
            } else if (errno != EAGAIN && errno != EINTR) {
                // The child closed its input; the rest can never be read.
                pending = {};
                closeInput();
            }
        }
    }
}

void Process::write(std::string_view data) {
    while (!data.empty() && in_ >= 0) {
        pump(data, 1000);
    }
}

const std::string &Process::awaitOutput(std::size_t size, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string_view nothing;
    while (result_.out.size() < size && out_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        pump(nothing, 10);
    }
    return result_.out;
}

bool Process::outputClosed() {
    return out_ < 0;
}

bool Process::awaitEnd(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string_view nothing;
    // Standard error is the test's own pipe in every run, and it closes when the child ends.
    while (err_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        pump(nothing, 10);
    }
    return err_ < 0;
}

void Process::closeOutput() {
    closeFd(out_);
}

void Process::closeInput() {
    closeFd(in_);
}

ProcessResult Process::finish(std::string_view input) {
    while (!input.empty() && in_ >= 0) {
        pump(input, 1000);
    }
    return collect();
}

ProcessResult Process::kill() {
    ::kill(pid_, SIGKILL);
    return collect();
}

// Closes the input, takes what is left of the output and waits for the child's end.
ProcessResult Process::collect() {
    closeInput();
    std::string_view nothing;
    while (out_ >= 0 || err_ >= 0) {
        pump(nothing, 1000);
    }
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result_.maxResidentKb = usage.ru_maxrss;
    if (outputFile_ >= 0) {
        lseek(outputFile_, 0, SEEK_SET);
        for (;;) {
            std::array<char, 65536> buffer{};
            const ssize_t n = read(outputFile_, buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            result_.out.append(buffer.data(), static_cast<std::size_t>(n));
        }
        closeFd(outputFile_);
    }
    return result_;
}
