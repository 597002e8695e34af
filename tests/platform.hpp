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
// Windows has no device that is always full; a pipe whose reader has gone fails every write.
inline const Failing unwritableOutput{{.brokenOutput = true}, ""};
inline const Failing closedOutput{{.closeOutput = true}, ""};
inline const Failing unreadableInput{{.input = "."}, ""};
inline const Failing closedInput{{.closeInput = true}, ""};
inline const std::string nullDevice = "NUL";
#else
inline const Failing unwritableOutput{{.output = "/dev/full"}, "No space left on device"};
inline const Failing closedOutput{{.closeOutput = true}, "Bad file descriptor"};
inline const Failing unreadableInput{{.input = "/"}, "Is a directory"};
inline const Failing closedInput{{.closeInput = true}, "Bad file descriptor"};
inline const std::string nullDevice = "/dev/null";
#endif
