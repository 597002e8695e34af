// The Windows side of Process: CreateProcess with redirected handles, and a thread for each of
// the child's output pipes, so that writing its input can never wait on it reading.
#include "process.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

#include <psapi.h>

namespace {

HANDLE handle(void *h) {
    return static_cast<HANDLE>(h);
}

void closeHandle(HANDLE &h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    h = nullptr;
}

// A pipe whose end for the child is inherited and whose end for the test is not.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

Pipe makePipe(bool childReads) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe pipe;
    if (CreatePipe(&pipe.read, &pipe.write, &inherited, 0) == 0) {
        throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(childReads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// A cross build run under wine names files by their host paths, which wine shows on drive Z:.
std::string nativePath(const std::string &path) {
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

HANDLE openInherited(const std::string &path, DWORD access) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Backup semantics let a directory be opened too, for a read that must fail.
    const HANDLE file =
        CreateFileA(nativePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path);
    }
    return file;
}

// One word of a command line, quoted so that the C runtime's parser gives it back unchanged.
std::string quotedWord(const std::string &word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
        return word;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// Appends everything the pipe gives to `into` until the child's end of it is closed.
void readAll(HANDLE pipe, std::string &into, bool *closed, std::mutex &mutex,
             std::condition_variable &changed) {
    std::array<char, 65536> buffer{};
    DWORD n = 0;
    while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) != 0 &&
           n > 0) {
        const std::lock_guard lock(mutex);
        into.append(buffer.data(), n);
        changed.notify_all();
    }
    CloseHandle(pipe);
    const std::lock_guard lock(mutex);
    if (closed != nullptr) {
        *closed = true;
    }
    changed.notify_all();
}

} // namespace

bool programsRunUnderEmulator() {
    return false;
}

// Other builds of the programs are run from POSIX systems only.
std::string programRunner() {
    return "";
}

Process::Process(const std::string &path, const std::vector<std::string> &args,
                 const Redirections &redirections) {
    // The tests that need these skip on Windows, which has no stream that fails after some
    // bytes and no limit on a process's address space or file size of the same kind, and no
    // non-blocking pipes.
    if (redirections.inputBeforeError || redirections.addressSpaceKb != 0 ||
        redirections.outputFileLimit != 0 || redirections.nonBlockingInput ||
        redirections.nonBlockingOutput || redirections.terminal != Terminal::none) {
        throw std::runtime_error("this redirection is POSIX only");
    }
    std::string commandLine = quotedWord(nativePath(path));
    for (const std::string &arg : args) {
        commandLine += " " + quotedWord(arg);
    }
    PROCESS_INFORMATION started{};
    Pipe in;
    Pipe out;
    Pipe err;
    // wine fails a start now and then with ERROR_INTERNAL_ERROR when the machine is busy, before
    // the child has run; each try has pipes of its own, so nothing of a failed one carries over.
    for (int attempt = 1;; ++attempt) {
        in = makePipe(true);
        out = makePipe(false);
        err = makePipe(false);
        HANDLE childIn = in.read;
        HANDLE childOut = out.write;
        // Handles for the child only, closed here once it has started.
        std::vector<HANDLE> childOnly;
        if (!redirections.input.empty()) {
            childIn = openInherited(redirections.input, GENERIC_READ);
            childOnly.push_back(childIn);
        }
        if (redirections.closeInput) {
            childIn = nullptr;
        }
        if (!redirections.output.empty()) {
            childOut = openInherited(redirections.output, GENERIC_WRITE);
            childOnly.push_back(childOut);
        }
        if (redirections.closeOutput) {
            childOut = nullptr;
        }
        if (redirections.brokenOutput) {
            Pipe broken = makePipe(false);
            closeHandle(broken.read);
            SetHandleInformation(broken.write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            childOut = broken.write;
            childOnly.push_back(childOut);
        }
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = err.write;
        const BOOL ok = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                       nullptr, nullptr, &startup, &started);
        const DWORD error = GetLastError();
        closeHandle(in.read);
        closeHandle(out.write);
        closeHandle(err.write);
        for (HANDLE &h : childOnly) {
            closeHandle(h);
        }
        if (ok != 0) {
            break;
        }
        closeHandle(in.write);
        closeHandle(out.read);
        closeHandle(err.read);
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            throw std::runtime_error("CreateProcess failed for " + path + " with error " +
                                     std::to_string(error));
        }
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    in_ = in.write;
    outReader_ = std::thread(readAll, out.read, std::ref(result_.out), &outClosed_,
                             std::ref(mutex_), std::ref(changed_));
    errReader_ = std::thread(readAll, err.read, std::ref(result_.err), nullptr, std::ref(mutex_),
                             std::ref(changed_));
}

Process::~Process() {
    if (process_ != nullptr) {
        TerminateProcess(handle(process_), 1);
        collect();
    }
}

void Process::write(std::string_view data) {
    while (!data.empty() && in_ != nullptr) {
        DWORD n = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 16));
        if (WriteFile(handle(in_), data.data(), chunk, &n, nullptr) == 0) {
            // The child closed its input; the rest can never be read.
            closeInput();
            return;
        }
        data.remove_prefix(n);
    }
}

const std::string &Process::awaitOutput(std::size_t size, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return result_.out.size() >= size || outClosed_; });
    outSeen_ = result_.out;
    return outSeen_;
}

bool Process::outputClosed() {
    const std::lock_guard lock(mutex_);
    return outClosed_;
}

bool Process::awaitEnd(std::chrono::milliseconds timeout) {
    return WaitForSingleObject(handle(process_), static_cast<DWORD>(timeout.count())) ==
           WAIT_OBJECT_0;
}

// The reader thread owns the pipe until the child closes it, so the test cannot let go of it
// first; the tests that need a reader that goes away skip on Windows.
void Process::closeOutput() {
    throw std::runtime_error("a reader that goes away is POSIX only");
}

void Process::type(std::string_view) {
    throw std::runtime_error("a terminal is POSIX only");
}

void Process::hangUp() {
    throw std::runtime_error("a terminal that hangs up is POSIX only");
}

void Process::closeInput() {
    HANDLE in = handle(in_);
    closeHandle(in);
    in_ = nullptr;
}

ProcessResult Process::finish(std::string_view input) {
    write(input);
    return collect();
}

ProcessResult Process::kill() {
    TerminateProcess(handle(process_), 1);
    return collect();
}

ProcessResult Process::collect() {
    closeInput();
    // The pipes close once the child and every process it started have ended.
    outReader_.join();
    errReader_.join();
    HANDLE process = handle(process_);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    result_.status = static_cast<int>(code);
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(process, &counters, sizeof(counters)) != 0) {
        result_.maxResidentKb = static_cast<long>(counters.PeakWorkingSetSize / 1024);
    }
    closeHandle(process);
    process_ = nullptr;
    return result_;
}
