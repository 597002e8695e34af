// The recorder behind the copies that instrument.py writes: every step of an instrumented
// function, with the line it is about to run and the values in scope, kept in memory and written
// as JSON when the program ends. A run of billions of steps keeps only its first steps, and, when
// asked, the last of those from some index on, 400 at most: a second run with STEPS_TAIL_FROM set
// to the total less the tail gives the last ones. Values are JSON: numbers as they are held, a
// character or a string as a string whose characters are its bytes, a vector as an array.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace steps {

struct Step {
    long long index = 0;
    std::string function;
    int line = 0;
    std::vector<std::pair<std::string, std::string>> variables; // each value as JSON
    std::string state;                                          // JSON, or empty when none
};

// Arrays longer than this are recorded as null: a step of a million cells would fill memory.
constexpr int cellLimit = 1000;

inline long long number(const char *name, long long fallback) {
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoll(text) : fallback;
}

std::string json(const std::string &text);

// The tail holds at most this many steps, the last ones of those from STEPS_TAIL_FROM on: as many
// as the step view keeps of a run, however early the tail is asked to start.
constexpr std::size_t tailLimit = 400;

struct Recorder {
    long long head = number("STEPS_HEAD", 300);         // the first steps that are kept
    long long tailFrom = number("STEPS_TAIL_FROM", -1); // and each one from here, when >= 0
    long long total = 0;
    std::vector<Step> kept;  // the head, then the tail once it has begun
    std::size_t oldest = 0;  // the oldest step of a full tail, which the next one replaces
    Step *current = nullptr; // the step being recorded

    // Where the tail starts in kept: after every step of the head that there has been.
    std::size_t tailAt() const {
        return static_cast<std::size_t>(std::max(0LL, std::min(head, total)));
    }

    Recorder() = default;
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Written when the program ends normally, to the file that STEPS_OUT names.
    ~Recorder() {
        const char *path = std::getenv("STEPS_OUT");
        if (path == nullptr) {
            return;
        }
        std::FILE *out = std::fopen(path, "w");
        if (out == nullptr) {
            return;
        }
        // A full tail is a ring, written from its oldest step, which is where the tail begins.
        const std::size_t tailAt = this->tailAt();
        const std::size_t tailSize = kept.size() - tailAt;
        const long long shownFrom = tailSize == tailLimit ? kept[tailAt + oldest].index : tailFrom;
        std::fprintf(out, "{\"total\":%lld,\"head\":%lld,\"tailFrom\":%lld,\"steps\":[", total,
                     head, shownFrom);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const Step &step =
                i < tailAt ? kept[i] : kept[tailAt + (i - tailAt + oldest) % tailSize];
            std::fprintf(out, "%s{\"index\":%lld,\"function\":%s,\"line\":%d,\"variables\":{",
                         i == 0 ? "" : ",", step.index, json(step.function).c_str(), step.line);
            for (std::size_t v = 0; v < step.variables.size(); ++v) {
                std::fprintf(out, "%s%s:%s", v == 0 ? "" : ",",
                             json(step.variables[v].first).c_str(),
                             step.variables[v].second.c_str());
            }
            std::fprintf(out, "},\"array\":%s}", step.state.empty() ? "null" : step.state.c_str());
        }
        std::fputs("]}\n", out);
        std::fclose(out);
    }
};

inline Recorder recorder;

// Starts the record of a step and says whether it is kept; every step is counted.
inline bool step(const char *function, int line) {
    const long long index = recorder.total++;
    const bool inHead = index < recorder.head;
    const bool kept = inHead || (recorder.tailFrom >= 0 && index >= recorder.tailFrom);
    if (kept) {
        Step next;
        next.index = index;
        next.function = function;
        next.line = line;
        std::vector<Step> &steps = recorder.kept;
        if (!inHead && steps.size() - recorder.tailAt() == tailLimit) {
            Step &replaced = steps[recorder.tailAt() + recorder.oldest];
            recorder.oldest = (recorder.oldest + 1) % tailLimit;
            replaced = std::move(next);
            recorder.current = &replaced;
        } else {
            steps.push_back(std::move(next));
            recorder.current = &steps.back();
        }
    }
    return kept;
}

inline std::string json(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

template <class T> std::string json(const std::vector<T> &values);

template <class T> std::string json(const T &value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char>) {
        return json(std::string(1, value));
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else {
        static_assert(std::is_floating_point_v<T>, "a value of a type the recorder shows");
        if (value != value || value - value != 0) {
            return value != value ? "\"nan\"" : value > 0 ? "\"inf\"" : "\"-inf\"";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        return text;
    }
}

template <class T> std::string json(const std::vector<T> &values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        out += json(values[i]);
    }
    out += ']';
    return out;
}

// The value of a variable that the step view may give in place of the program's own: the text
// of STEPS_GIVEN_<name> when the environment holds it, else `own`. Only the copies that
// instrument.py writes with --given call it.
inline const char *givenText(const char *name) {
    return std::getenv(("STEPS_GIVEN_" + std::string(name)).c_str());
}

inline std::string given(const char *name, const char *own) {
    const char *text = givenText(name);
    return text != nullptr ? std::string(text) : std::string(own);
}

inline int given(const char *name, int own) {
    const char *text = givenText(name);
    return text != nullptr ? std::atoi(text) : own;
}

// A variable's value as JSON; a string without the NULs at its end, as a buffer that a read
// fills is NULs beyond what was read: what it holds, a NUL that was read among it, in a few bytes
// rather than the buffer's whole size at every step.
template <class T> std::string held(const T &value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return json(value.substr(0, value.find_last_not_of('\0') + 1));
    } else {
        return json(value);
    }
}

template <class T> void value(const char *name, const T &variable) {
    recorder.current->variables.emplace_back(name, held(variable));
}

inline void cells(const int values[], int count) {
    std::string out(1, '[');
    for (int i = 0; i < count && count <= cellLimit; ++i) {
        if (i != 0) {
            out += ',';
        }
        out += std::to_string(values[i]);
    }
    out += ']';
    recorder.current->state = count > cellLimit ? std::string("null") : std::move(out);
}

template <class T> void state(const T &variable) {
    recorder.current->state = held(variable);
}

} // namespace steps
