// Each program carries its own copy of the console code, the functions in its anonymous
// namespace. The copies must stay the same, apart from the program's name, in every program that
// has them: a change made to one copy fails here, naming the first line that differs, until every
// copy has it.
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

struct Source {
    std::string program;
    std::string file; // below the source directory
};

const Source sources[] = {
    {"rem-dups", "array_input/rem_dups.cpp"},
    {"last-occur", "array_input/last_occur.cpp"},
    {"left-rotate", "array_fixed/left_rotate.cpp"},
    {"max-even-odd", "array_fixed/max_even_odd.cpp"},
    {"factorial-digits", "factorial/factorial_digits.cpp"},
    {"vector-grid", "demos/vector_grid.cpp"},
    {"name-echo", "demos/name_echo.cpp"},
    {"string-walk", "demos/string_walk.cpp"},
};

struct Line {
    int number; // in the file, from 1
    std::string text;
};

// One function of the anonymous namespace with the comment above it, its lines as the program's
// own name were PROG.
using Function = std::vector<Line>;

std::string withoutName(std::string text, const std::string &program) {
    const std::string quotedName = "\"" + program + "\"";
    for (std::size_t at = text.find(quotedName); at != std::string::npos;
         at = text.find(quotedName)) {
        text.replace(at, quotedName.size(), "\"PROG\"");
    }
    return text;
}

std::map<std::string, Function> consoleFunctions(const Source &source) {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + source.file);
    EXPECT_TRUE(in.good()) << "cannot read " << source.file;
    std::map<std::string, Function> functions;
    bool inNamespace = false;
    Function pending; // the comment lines since the last blank line
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line == "namespace {") {
            inNamespace = true;
        } else if (line.starts_with("} // namespace")) {
            inNamespace = false;
        } else if (inNamespace && line.starts_with("//")) {
            pending.push_back({number, line});
        } else if (inNamespace && !line.empty() && line.back() == '{' &&
                   line.find('(') != std::string::npos) {
            const std::string head = line.substr(0, line.find('('));
            const std::string name = head.substr(head.find_last_of(" *&") + 1);
            Function function = pending;
            function.push_back({number, withoutName(line, source.program)});
            while (line != "}" && std::getline(in, line)) {
                ++number;
                function.push_back({number, withoutName(line, source.program)});
            }
            functions[name] = function;
            pending.clear();
        } else {
            pending.clear();
        }
    }
    return functions;
}

} // namespace

TEST(ConsoleCopies, AreTheSameInEveryProgram) {
    // For each function, the first program that has it and its copy there.
    std::map<std::string, std::pair<const Source *, Function>> first;
    std::map<std::string, int> copies;
    for (const Source &source : sources) {
        for (const auto &[name, function] : consoleFunctions(source)) {
            ++copies[name];
            const auto [reference, added] = first.try_emplace(name, &source, function);
            if (added) {
                continue;
            }
            const auto &[referenceSource, expected] = reference->second;
            for (std::size_t i = 0; i < std::max(expected.size(), function.size()); ++i) {
                const bool same = i < expected.size() && i < function.size() &&
                                  expected[i].text == function[i].text;
                if (!same) {
                    const auto show = [i](const Source &s, const Function &f) {
                        return s.file + ":" +
                               (i < f.size() ? std::to_string(f[i].number) + ": " + f[i].text
                                             : std::string(" (ends here)"));
                    };
                    ADD_FAILURE() << name << " differs first at\n  " << show(source, function)
                                  << "\nfrom\n  " << show(*referenceSource, expected);
                    break;
                }
            }
        }
    }
    // Every program reports a failed write; if the parse found fewer, it checked nothing.
    EXPECT_EQ(8, copies["flushOutput"]);
    EXPECT_EQ(8, copies["outOfMemory"]);
    EXPECT_EQ(4, copies["readFailed"]);
}
