// The recorder behind the copies that instrument.py writes: every step of an instrumented
// function, with the line it is about to run and the values in scope, and every test of a loop's
// condition with what it came to, written as JSON to the file that STEPS_OUT names when the
// program ends. It keeps the first STEPS_HEAD steps and the last STEPS_TAIL of those from
// STEPS_TAIL_FROM on, in a ring, each at most 400, all counted: a step that is not kept costs a
// decrement and a compare, and one that is kept is held as raw values until the end. A view that
// wants the last steps of a run of billions either records every step into the ring, or counts
// them in one run and keeps the last ones in a second; the second is several times faster.
// Values are JSON: numbers as they are held, a character or a string as a string whose
// characters are its bytes, a vector as an array. STEPS_PROGRESS names a file that gets the
// count of steps so far every 2^22 steps, for a view that tells how far a run has got, and
// STEPS_CONTROL one that is read there for STEPS_TAIL_FROM, when it was not given: a second run
// that starts soon after the first can so learn where its tail starts from the first one's
// count, and the two runs take little more time than one. STEPS_LIMIT cuts a run at the first
// count of steps past it, for a run that may never end; its record then says "cut".
// A step at a return statement holds the value returned, and a step whose statement writes to
// standard output or standard error holds what it wrote, and where its statement ran steps of its
// own, the index of the step that came after them: a version that differs from the program only
// in a result, and in no state, differs in a step too, and in the order the two ran.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <ios>
#include <optional>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace steps {

// A step as it is written: each value as JSON.
struct Step {
    long long index = 0;
    std::string function;
    int line = 0;
    std::vector<std::pair<std::string, std::string>> variables;
    std::string state; // JSON, or empty when none
    std::string test;  // a loop's condition, at a step that tests it, else empty
    int holds = -1;    // what that test came to, 1 or 0, or -1 where the step tests nothing
    bool more = false; // whether more variables were in scope than a step records
    // The value that its return statement returned, as JSON, else empty, and the bytes that its
    // statement wrote to standard output and to standard error; they were returned and written
    // before the step of index `through`, after the steps that the statement ran of its own.
    std::string returned;
    std::string out;
    std::string err;
    long long through = 0;
};

// Arrays longer than this are recorded as null: a step of a million cells would fill memory.
constexpr int cellLimit = 1000;

// The tail holds at most this many steps: as many as the step view keeps of a run.
constexpr long long tailLimit = 400;

inline long long number(const char *name, long long fallback) {
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoll(text) : fallback;
}

std::string json(const std::string &text);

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

// The bytes of a string that a step shows: without the NULs at its end, as a buffer that a read
// fills is NULs beyond what was read: what it holds, a NUL that was read among it, in a few bytes
// rather than the buffer's whole size at every step.
inline std::size_t heldLength(const std::string &text) {
    return text.find_last_not_of('\0') + 1;
}

// A step as it is recorded: each value as its bits, a string as its bytes, anything else as its
// JSON already, with room for every step of a run in a slot that is used again and again, so
// that recording a step is a few stores and allocates nothing once the slot has been used.
constexpr int valueLimit = 48;

struct Slot {
    enum Kind : int { Signed, Unsigned, Bool, Char, Real, Text, Json };
    enum State : int { None, Cells, TooMany, Held };
    union Bits {
        long long whole;
        double real;
    };

    long long index = 0;
    const char *function = "";
    const char *test = nullptr;
    int line = 0;
    int holds = -1;
    int used = 0;      // values recorded
    bool more = false; // whether the step had more values in scope than valueLimit
    State state = None;
    std::size_t texts = 0;              // strings recorded, in text
    const char *const *names = nullptr; // the values' names, and their kinds, both per call site
    const Kind *kinds = nullptr;
    Bits bits[valueLimit] = {};
    std::vector<std::string> text;
    std::vector<int> cells;
    std::string held; // the state, when it is a variable: its bytes or its JSON
    Kind heldKind = Text;
    std::string returned;
    std::string out;
    std::string err;
    long long through = 0;

    void start(long long at, const char *named, int onLine, const char *tested) {
        index = at;
        function = named;
        line = onLine;
        test = tested;
        holds = -1;
        used = 0;
        more = false;
        state = None;
        texts = 0;
        returned.clear();
        out.clear();
        err.clear();
        through = 0;
    }

    // Keeps a string for a value; returns where it is.
    std::size_t keep(const char *bytes, std::size_t length) {
        if (texts == text.size()) {
            text.emplace_back();
        }
        text[texts].assign(bytes, length);
        return texts++;
    }

    static std::string written(Kind kind, Bits bits, const std::string &bytes) {
        switch (kind) {
        case Signed:
            return std::to_string(bits.whole);
        case Unsigned:
            return std::to_string(static_cast<unsigned long long>(bits.whole));
        case Bool:
            return bits.whole != 0 ? "true" : "false";
        case Char:
            return json(std::string(1, static_cast<char>(bits.whole)));
        case Real:
            return json(bits.real);
        case Text:
            return json(bytes);
        case Json:
            break;
        }
        return bytes;
    }

    Step written() const {
        Step step;
        step.index = index;
        step.function = function;
        step.line = line;
        for (int i = 0; i < used; ++i) {
            const bool isText = kinds[i] == Text || kinds[i] == Json;
            step.variables.emplace_back(
                names[i],
                written(kinds[i], bits[i],
                        isText ? text[static_cast<std::size_t>(bits[i].whole)] : std::string()));
        }
        step.more = more;
        if (state == Cells) {
            step.state = json(cells);
        } else if (state == TooMany) {
            step.state = "null";
        } else if (state == Held) {
            step.state = written(heldKind, {}, held);
        }
        step.test = test != nullptr ? test : "";
        step.holds = holds;
        step.returned = returned;
        step.out = out;
        step.err = err;
        step.through = through;
        return step;
    }
};

// Every step is counted; only the first ones, the last ones and those that report progress
// are looked at. In between, a step costs a decrement and a compare: `quiet` counts down the
// steps until the next one that is looked at.
constexpr long long progressEvery = 1LL << 22;

struct Recorder {
    long long head = 0;     // the first steps that are kept
    long long tailFrom = 0; // each step from here on goes to the ring, unless it is -1
    long long quiet = 0;    // the steps still to pass before the next one that is looked at
    long long looked = 0;   // the index of that step
    std::vector<Slot> first;
    std::vector<Slot> ring; // the step of index i >= tailFrom is at (i - tailFrom) % ringSize
    std::size_t ringSize = 0;
    std::size_t ringAt = 0; // where the next step of the ring goes
    Slot *current = nullptr;
    std::FILE *progress = nullptr;
    std::FILE *control = nullptr; // where the tail's start may be read while the run goes
    bool late = false;            // whether it came after the step it names
    long long limit = number("STEPS_LIMIT", -1); // the steps a run is cut after, at a count
    bool cut = false;

    Recorder() {
        keep(number("STEPS_HEAD", 200), number("STEPS_TAIL_FROM", 200), number("STEPS_TAIL", 200));
        const char *path = std::getenv("STEPS_PROGRESS");
        progress = path != nullptr ? std::fopen(path, "w") : nullptr;
        const char *controlPath = std::getenv("STEPS_CONTROL");
        control = controlPath != nullptr ? std::fopen(controlPath, "r") : nullptr;
        if (control != nullptr) {
            std::setvbuf(control, nullptr, _IONBF, 0);
        }
    }
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Keeps the first HEAD steps, at most tailLimit, and the last TAIL of those from FROM on, at
    // most tailLimit, none for a FROM of -1 until the control names one, and starts afresh.
    void keep(long long keptHead, long long from, long long tail) {
        head = std::clamp(keptHead, 0LL, tailLimit);
        tail = std::clamp(tail, 0LL, tailLimit);
        tailFrom = tail == 0 || from < 0 ? -1 : std::max(from, head);
        first.assign(static_cast<std::size_t>(head), Slot());
        ring.assign(static_cast<std::size_t>(tail), Slot());
        ringSize = ring.size();
        restart();
    }

    void restart() {
        late = false;
        ringAt = 0;
        quiet = 0;
        looked = 0;
        current = nullptr;
    }

    // The steps counted so far.
    long long total() const {
        return looked - quiet;
    }

    // The number of steps in the ring.
    std::size_t inRing() const {
        const long long all = total();
        return tailFrom < 0 || all <= tailFrom
                   ? 0
                   : static_cast<std::size_t>(
                         std::min<long long>(all - tailFrom, static_cast<long long>(ringSize)));
    }

    // The slot of step STEP while it is kept, else null.
    Slot *slotOf(long long step) {
        Slot *slot = nullptr;
        if (step >= 0 && step < head) {
            slot = &first[static_cast<std::size_t>(step)];
        } else if (tailFrom >= 0 && step >= tailFrom &&
                   total() - step <= static_cast<long long>(ringSize)) {
            slot = &ring[static_cast<std::size_t>((step - tailFrom) %
                                                  static_cast<long long>(ringSize))];
        }
        return slot != nullptr && slot->index == step ? slot : nullptr;
    }

    // The recorded steps in the order they ran, written, and a fresh start.
    std::vector<Step> take() {
        std::vector<Step> taken;
        for (long long i = 0; i < std::min(total(), head); ++i) {
            taken.push_back(first[static_cast<std::size_t>(i)].written());
        }
        // A ring that has gone round starts at its oldest step, the one the next would replace.
        const std::size_t count = inRing();
        const std::size_t from = count == ringSize ? ringAt : 0;
        for (std::size_t i = 0; i < count; ++i) {
            taken.push_back(ring[(from + i) % ringSize].written());
        }
        restart();
        return taken;
    }

    // Takes the start of the tail from the control, where a view that counts the steps in another
    // run of the same input writes it once it knows the total: this run, which started later,
    // then keeps the last steps without a run of its own. A start that comes after the step it
    // names is too late, and the run keeps no tail.
    void readTailFrom(long long index) {
        char line[32];
        if (control == nullptr || tailFrom >= 0 || late || ringSize == 0) {
            return;
        }
        // From the start, where it is a file; a device that has said nothing yet has ended a
        // read, and stdio would not read it again.
        std::rewind(control);
        std::clearerr(control);
        if (std::fgets(line, sizeof line, control) == nullptr) {
            return;
        }
        const long long from = std::atoll(line);
        if (from > index) {
            tailFrom = std::max(from, head);
        } else {
            late = true;
        }
    }

    // Looks at the step that `quiet` counted down to: reports progress, keeps it where it is in
    // the head or the ring, and counts down to the next one; says whether it is kept.
    bool look(const char *function, int line, const char *test) {
        const long long index = looked;
        if (index % progressEvery == 0 && index != 0) {
            // A run that may not end is cut at the first count past its limit, and ends as if
            // it had ended there, with what it kept.
            if (limit >= 0 && index >= limit) {
                cut = true;
                std::exit(0);
            }
            if (progress != nullptr) {
                std::fprintf(progress, "%lld\n", index);
                std::fflush(progress);
            }
            readTailFrom(index);
        }
        const bool inHead = index < head;
        const bool inTail = tailFrom >= 0 && index >= tailFrom;
        // The next step looked at: the next of the head or the tail, else the next report.
        long long next = (index / progressEvery + 1) * progressEvery;
        if (index + 1 < head || (tailFrom >= 0 && index + 1 >= tailFrom)) {
            next = index + 1;
        } else if (tailFrom >= 0) {
            next = std::min(next, tailFrom);
        }
        looked = next;
        quiet = next - index - 1;
        if (!inHead && !inTail) {
            current = nullptr;
            return false;
        }
        if (inHead) {
            current = &first[static_cast<std::size_t>(index)];
        } else {
            current = &ring[ringAt];
            ringAt = ringAt + 1 == ringSize ? 0 : ringAt + 1;
        }
        current->start(index, function, line, test);
        return true;
    }

    // Written when the program ends normally, to the file that STEPS_OUT names.
    ~Recorder() {
        for (std::FILE *file : {progress, control}) {
            if (file != nullptr) {
                std::fclose(file);
            }
        }
        const char *path = std::getenv("STEPS_OUT");
        if (path == nullptr) {
            return;
        }
        std::FILE *out = std::fopen(path, "w");
        if (out == nullptr) {
            return;
        }
        const long long all = total();
        const auto kept = static_cast<std::size_t>(std::min(all, head));
        const std::vector<Step> taken = take();
        const long long shownFrom = kept < taken.size() ? taken[kept].index : all;
        std::fprintf(out, "{\"total\":%lld,\"head\":%zu,\"tailFrom\":%lld,%s\"steps\":[", all, kept,
                     shownFrom, cut ? "\"cut\":true," : "");
        for (std::size_t i = 0; i < taken.size(); ++i) {
            const Step &step = taken[i];
            std::fprintf(out, "%s{\"index\":%lld,\"function\":%s,\"line\":%d,\"variables\":{",
                         i == 0 ? "" : ",", step.index, json(step.function).c_str(), step.line);
            for (std::size_t v = 0; v < step.variables.size(); ++v) {
                std::fprintf(out, "%s%s:%s", v == 0 ? "" : ",",
                             json(step.variables[v].first).c_str(),
                             step.variables[v].second.c_str());
            }
            std::fprintf(out, "},\"array\":%s", step.state.empty() ? "null" : step.state.c_str());
            if (step.holds >= 0) {
                std::fprintf(out, ",\"test\":%s,\"holds\":%s", json(step.test).c_str(),
                             step.holds != 0 ? "true" : "false");
            }
            if (!step.returned.empty()) {
                std::fprintf(out, ",\"returns\":%s", step.returned.c_str());
            }
            if (!step.out.empty()) {
                std::fprintf(out, ",\"out\":%s", json(step.out).c_str());
            }
            if (!step.err.empty()) {
                std::fprintf(out, ",\"err\":%s", json(step.err).c_str());
            }
            if (step.through > step.index + 1) {
                std::fprintf(out, ",\"through\":%lld", step.through);
            }
            if (step.more) {
                std::fputs(",\"more\":true", out);
            }
            std::fputs("}", out);
        }
        std::fputs("]}\n", out);
        std::fclose(out);
    }
};

inline Recorder recorder;

// Counts a step and says whether it is kept: but for the head, the tail and a report of
// progress, a decrement and a compare, so that a run of billions of steps runs close to its own
// speed.
inline bool counted(const char *function, int line, const char *test) {
    if (recorder.quiet > 0) {
        --recorder.quiet;
        return false;
    }
    return recorder.look(function, line, test);
}

// Starts the record of a step before a statement and says whether it is kept.
inline bool step(const char *function, int line) {
    return counted(function, line, nullptr);
}

// Starts the record of a test of a loop's condition, CONDITION its text, and returns its index
// if it is kept, for tested() to give it its outcome, else -1.
inline long long test(const char *function, int line, const char *condition) {
    return counted(function, line, condition) ? recorder.current->index : -1;
}

// The outcome of the test of index STEP, on its step: the condition may have run steps of its
// own, and the ring may have gone round since and dropped it.
inline bool tested(long long step, bool holds) {
    if (Slot *slot = recorder.slotOf(step)) {
        slot->holds = holds ? 1 : 0;
    }
    return holds;
}

// The value that a return statement returns, on the statement's step: instrument.py writes
// `return steps::Returning().of(EXPRESSION);` in a function that returns a number, a bool or a
// char. The Returning is made before EXPRESSION is evaluated, while the latest step is the return
// statement's own. The return converts the Returned to the function's return type, which its
// conversion takes as its own: what is recorded is the value converted, as the caller gets it.
template <class T> class Returned {
  public:
    Returned(T &&value, long long step) : value_(std::forward<T>(value)), step_(step) {}
    template <class R> operator R() const {
        const R result = static_cast<R>(std::forward<T>(value_));
        if (Slot *slot = recorder.slotOf(step_)) {
            slot->returned = json(result);
            slot->through = recorder.total();
        }
        return result;
    }

  private:
    T &&value_;
    long long step_;
};

class Returning {
  public:
    template <class T> Returned<T> of(T &&value) const {
        return Returned<T>(std::forward<T>(value), step_);
    }

  private:
    long long step_ = recorder.total() - 1;
};

// What a statement writes to a stream, on the latest step when the statement starts: the
// stream's buffer is passed through one that keeps a copy of each byte that gets through, for as
// long as the statement's full expression runs; instrument.py writes
// `steps::Writing(1).on(std::cout) << ...` for standard output, 2 for standard error. A stream
// that is not good, or that throws, is left as it is: it writes nothing, or its state is its own.
class Copying : public std::streambuf {
  public:
    Copying(std::streambuf *to, long long step, int stream)
        : to_(to), step_(step), stream_(stream) {}
    std::streambuf *to() const {
        return to_;
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        const int_type put = to_->sputc(byte);
        if (!traits_type::eq_int_type(put, traits_type::eof())) {
            keep(&byte, 1);
        }
        return put;
    }
    std::streamsize xsputn(const char *bytes, std::streamsize count) override {
        const std::streamsize put = to_->sputn(bytes, count);
        keep(bytes, put);
        return put;
    }
    int sync() override {
        return to_->pubsync();
    }

  private:
    void keep(const char *bytes, std::streamsize count) {
        Slot *slot = recorder.slotOf(step_);
        if (slot != nullptr && count > 0) {
            (stream_ == 1 ? slot->out : slot->err).append(bytes, static_cast<std::size_t>(count));
            slot->through = recorder.total();
        }
    }

    std::streambuf *to_;
    long long step_;
    int stream_;
};

class Writing {
  public:
    explicit Writing(int stream) : stream_(stream) {}
    Writing(const Writing &) = delete;
    Writing &operator=(const Writing &) = delete;
    ~Writing() {
        // A statement that gave the stream a buffer of its own keeps it.
        if (shown_ != nullptr && shown_->rdbuf() == &*copying_) {
            const std::ios_base::iostate state = shown_->rdstate();
            shown_->rdbuf(copying_->to());
            shown_->clear(state);
        }
    }

    template <class Stream> Stream &on(Stream &stream) {
        // As a basic_ios: a string stream's own rdbuf() takes no buffer.
        std::basic_ios<char> &ios = stream;
        if (recorder.slotOf(step_) != nullptr && ios.good() &&
            ios.exceptions() == std::ios_base::goodbit && ios.rdbuf() != nullptr) {
            copying_.emplace(ios.rdbuf(), step_, stream_);
            shown_ = &ios;
            ios.rdbuf(&*copying_);
        }
        return stream;
    }

  private:
    long long step_ = recorder.total() - 1;
    int stream_;
    std::optional<Copying> copying_;
    std::basic_ios<char> *shown_ = nullptr;
};

template <class T> constexpr Slot::Kind kindOf() {
    if constexpr (std::is_same_v<T, bool>) {
        return Slot::Bool;
    } else if constexpr (std::is_same_v<T, char>) {
        return Slot::Char;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return Slot::Signed;
    } else if constexpr (std::is_integral_v<T>) {
        return Slot::Unsigned;
    } else if constexpr (std::is_floating_point_v<T>) {
        return Slot::Real;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Slot::Text;
    } else {
        return Slot::Json;
    }
}

template <class T> void setBits(Slot &slot, Slot::Bits &bits, const T &variable) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char>) {
        bits.whole = static_cast<unsigned char>(variable);
    } else if constexpr (std::is_integral_v<T>) {
        bits.whole = static_cast<long long>(variable);
    } else if constexpr (std::is_floating_point_v<T>) {
        bits.real = static_cast<double>(variable);
    } else if constexpr (std::is_same_v<T, std::string>) {
        bits.whole = static_cast<long long>(slot.keep(variable.data(), heldLength(variable)));
    } else {
        const std::string text = json(variable);
        bits.whole = static_cast<long long>(slot.keep(text.data(), text.size()));
    }
}

// Records the values in scope at the step being recorded, NAMES theirs: a store of each one's
// bits, and of where the names and the kinds of this call site are.
template <class... T> void values(const char *const (&names)[sizeof...(T)], const T &...variables) {
    static constexpr Slot::Kind kinds[] = {kindOf<T>()...};
    constexpr int count = static_cast<int>(sizeof...(T));
    constexpr int kept = count < valueLimit ? count : valueLimit;
    Slot &slot = *recorder.current;
    slot.names = names;
    slot.kinds = kinds;
    slot.used = kept;
    slot.more = count > kept;
    int at = 0;
    ((at < kept ? setBits(slot, slot.bits[at++], variables) : void()), ...);
}

inline void cells(const int values[], int count) {
    Slot &slot = *recorder.current;
    if (count > cellLimit) {
        slot.state = Slot::TooMany;
        return;
    }
    slot.state = Slot::Cells;
    slot.cells.assign(values, values + std::max(0, count));
}

template <class T> void state(const T &variable) {
    Slot &slot = *recorder.current;
    slot.state = Slot::Held;
    if constexpr (std::is_same_v<T, std::string>) {
        slot.heldKind = Slot::Text;
        slot.held.assign(variable, 0, heldLength(variable));
    } else {
        slot.heldKind = Slot::Json;
        slot.held = json(variable);
    }
}

// The value of a variable that the step view may give in place of the program's own: the text
// of STEPS_GIVEN_<name> when the environment holds it, else `own`. Only the copies that
// instrument.py writes with --given call it.
// A driver that runs main once for each of many inputs gives the values here instead, name and
// text, as no standard call sets the environment.
inline const std::vector<std::pair<std::string, std::string>> *givenValues = nullptr;

inline std::optional<std::string> givenText(const char *name) {
    if (givenValues != nullptr) {
        for (const auto &[givenName, text] : *givenValues) {
            if (givenName == name) {
                return text;
            }
        }
        return std::nullopt;
    }
    const char *text = std::getenv(("STEPS_GIVEN_" + std::string(name)).c_str());
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

inline std::string given(const char *name, const char *own) {
    return givenText(name).value_or(own);
}

inline int given(const char *name, int own) {
    const std::optional<std::string> text = givenText(name);
    return text ? std::atoi(text->c_str()) : own;
}

} // namespace steps
