// Runs a program, compiled with its main renamed to programMain, with allocation functions that
// fail on request once programMain has started, so that a test sees what the program does when
// memory runs out at any allocation it makes:
//   PROGRAM count      runs normally, then writes "allocations: N" as the last line of stderr
//   PROGRAM once K     the K-th allocation fails and the others succeed
//   PROGRAM from K     the K-th allocation and every one after it fail
// and, after either, "keep": as without it, but nothing the program wrote to standard output is
// lost when the run then ends through terminate, so that a test sees what that run must show.
// Replacing operator new is portable to every compiler and library, unlike a malloc shim, and it
// sees every allocation that the programs' C++ code and the C++ library make for them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

int programMain();

namespace {

enum class Failing { none, once, from };

bool armed = false;
Failing failing = Failing::none;
long failAt = 0;
long made = 0;
bool keep = false;
std::terminate_handler programHandler = nullptr;

[[noreturn]] void flushingTerminate() {
    armed = false;
    std::cout.flush();
    std::fflush(stdout);
    programHandler();
    std::abort();
}

void *allocate(std::size_t size) {
    if (armed) {
        ++made;
        const bool fails = (failing == Failing::once && made == failAt) ||
                           (failing == Failing::from && made >= failAt);
        if (fails && keep && programHandler == nullptr) {
            // Set once the program has set its own handler, which runs after the flush.
            programHandler = std::set_terminate(flushingTerminate);
        }
        if (fails) {
            // As malloc does when it has no memory to give.
            errno = ENOMEM;
            return nullptr;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void *operator new(std::size_t size) {
    if (void *block = allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}

void *operator new[](std::size_t size) {
    return operator new(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}

void operator delete(void *block) noexcept {
    std::free(block);
}

void operator delete[](void *block) noexcept {
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept {
    std::free(block);
}

int main(int argc, char *argv[]) {
    const bool counting = argc == 2 && std::strcmp(argv[1], "count") == 0;
    keep = argc == 4 && std::strcmp(argv[3], "keep") == 0;
    const bool failingArgs = argc == 3 || keep;
    if (failingArgs && std::strcmp(argv[1], "once") == 0) {
        failing = Failing::once;
    } else if (failingArgs && std::strcmp(argv[1], "from") == 0) {
        failing = Failing::from;
    } else if (!counting) {
        std::fputs("usage: PROGRAM count | once K [keep] | from K [keep]\n", stderr);
        return 2;
    }
    if (failing != Failing::none) {
        failAt = std::atol(argv[2]);
    }
    armed = true;
    const int status = programMain();
    armed = false;
    if (counting) {
        std::fprintf(stderr, "allocations: %ld\n", made);
    }
    return status;
}
