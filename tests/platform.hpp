// How the console tests make a program's standard streams fail on the system they run on.
#pragma once

#include "process.hpp"
#include "text_mode.hpp"

#include <string>

// A way to make a standard stream fail, and the system's reason for the failure where this
// platform's text for it is known; elsewhere `reason` is empty.
struct Failing {
    Redirections redirections;
    std::string reason;
};

#if defined(_WIN32)
// Why the tests that need a stream failing after some bytes (Redirections::inputBeforeError),
// a limited address space or file size, or a reader that goes away cannot run here; empty where
// they can.
inline const std::string posixOnly =
    "Windows has no stream that fails after some bytes, no address-space or file-size limit and "
    "no reader that can go away while a thread reads";
inline const std::string readErrorReason;
// Windows has no device that is always full; a pipe whose reader has gone fails every write.
inline const Failing unwritableOutput{{.brokenOutput = true}, ""};
inline const Failing closedOutput{{.closeOutput = true}, ""};
inline const Failing unreadableInput{{.input = "."}, ""};
inline const Failing closedInput{{.closeInput = true}, ""};
inline const std::string nullDevice = "NUL";
#else
inline const std::string posixOnly;
// A connection reset after the bytes it delivered, and the reason the system gives for it.
inline const std::string readErrorReason = "Connection reset by peer";
inline const Failing unwritableOutput{{.output = "/dev/full"}, "No space left on device"};
inline const Failing closedOutput{{.closeOutput = true}, "Bad file descriptor"};
inline const Failing unreadableInput{{.input = "/"}, "Is a directory"};
inline const Failing closedInput{{.closeInput = true}, "Bad file descriptor"};
inline const std::string nullDevice = "/dev/null";
#endif
