#include "process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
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

// The command that runs a program: its path and arguments, after the emulator's words when the
// programs were built for another machine.
std::vector<std::string> commandFor(const std::string &path, const std::vector<std::string> &args) {
    std::vector<std::string> command;
    // Empty when the programs run on this machine.
    constexpr const char *emulatorWords = PROGRAM_EMULATOR;
    const std::string_view emulator(emulatorWords);
    for (std::size_t start = 0; start < emulator.size();) {
        const std::size_t end = std::min(emulator.find('|', start), emulator.size());
        command.emplace_back(emulator.substr(start, end - start));
        start = end + 1;
    }
    command.push_back(path);
    command.insert(command.end(), args.begin(), args.end());
    return command;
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
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    closeFd(brokenOutput[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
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
    closeFd(out_);
    closeFd(err_);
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
            drain(out_, result_.out);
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
    return result_;
}
