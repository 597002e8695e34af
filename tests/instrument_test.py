#!/usr/bin/env python3
"""The instrumenter against sources that it must copy faithfully or refuse.

    instrument_test.py PROJECT_DIR CXX

Each case is a small program. Either instrument.py refuses it, with one line that gives the
reason, and writes nothing; or its copy, built with steps.hpp, writes what the original writes
on the same input, with the same exit status, builds without a warning (-Wall -Wextra -Werror at
-O2, which warns of a variable read before it is set), and records what the case expects. Then
the project's own programs: every variable in scope is recorded at the steps where it is.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

PROJECT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
CXX = sys.argv[2] if len(sys.argv) > 2 else "c++"
INSTRUMENT = os.path.join(PROJECT or "", "steps", "instrument.py")
HEADER = os.path.join(PROJECT or "", "steps", "steps.hpp")
FLAGS = ["-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror"]


def instrument(source, out, args):
    return subprocess.run([sys.executable, INSTRUMENT, source, out, *args],
                          capture_output=True, text=True)


def build(source, binary, *extra):
    result = subprocess.run([CXX, *FLAGS, *extra, "-o", binary, source],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{source} does not build:\n{result.stderr}")


def run(binary, stdin="", environment=None):
    return subprocess.run([binary], input=stdin.encode(), capture_output=True,
                          env={**os.environ, **(environment or {})})


# name: (source, instrument.py's arguments, what is expected). A refusal is the regular
# expression of its line; a copy gives the input and the variables that the first step on a
# line must record ({line: {name: value}}) or must not ({line: {name: None}}).
REFUSED = {
    "a macro that writes a braced body": ("""
#include <cstdio>
#define STEP_TWICE { n++; n++; }
int f(int n) {
    if (n > 0) STEP_TWICE
    return n;
}
int main() { std::printf("%d", f(1)); }
""", ["--function", "f"], r"^instrument\.py: line 5: the macro STEP_TWICE writes statements or "
     r"braces of a stepped function, .*; write them out\n$"),
    "a macro that writes two statements": ("""
#include <cstdio>
#define TWICE n++; n++
int f(int n) {
    TWICE;
    return n;
}
int main() { std::printf("%d", f(1)); }
""", ["--function", "f"], r"^instrument\.py: line 5: the macro TWICE writes statements"),
    "a body without braces whose semicolon follows a comment": ("""
#include <cstdio>
int f(int n) {
    if (n > 0)
        n += 2 /* two */;
    return n;
}
int main() { std::printf("%d", f(1)); }
""", ["--function", "f"], r"^instrument\.py: line 5: the step view cannot tell where this body "
     r"without braces ends; put braces around it\n$"),
    "a macro that writes the end of a body without braces": ("""
#include <cstdio>
#define ADD_TWO(n) n += 2;
int f(int n) {
    if (n > 0)
        ADD_TWO(n)
    return n;
}
int main() { std::printf("%d", f(1)); }
""", ["--function", "f"], r"^instrument\.py: line 6: the step view cannot tell where this body "
     r"without braces ends"),
    "--given on a braced initializer": ("""
#include <cstdio>
int main() {
    int count{3};
    std::printf("%d", count);
}
""", ["--function", "main", "--given", "count"],
        r"^instrument\.py: line 4: --given count needs its declaration as count = initializer\n$"),
    "--given on a declaration without a value": ("""
#include <cstdio>
int main() {
    int count;
    count = 3;
    std::printf("%d", count);
}
""", ["--function", "main", "--given", "count"],
        r"^instrument\.py: line 4: --given count needs its declaration as count = initializer\n$"),
    "--given of a vector in braces": ("""
#include <cstdio>
#include <vector>
int main() {
    std::vector<int> values = {1, 2, 3};
    std::printf("%zu", values.size());
}
""", ["--function", "main", "--given", "values"],
        r"^instrument\.py: line 5: --given values needs its declaration as values = initializer"),
}

COPIED = {
    "a do body without braces": ("""
#include <cstdio>
int f(int n) {
    do
        n += 2;
    while (n < 5);
    return n;
}
int main() { std::printf("%d", f(1)); }
""", ["--function", "f"], "", {5: {"n": 1}, 7: {"n": 5}}),
    "an if and an else without braces, in a loop without them, an if in an if, an else if": ("""
#include <cstdio>
int f(const int values[], int count) {
    int current = 1;
    int best = 1;
    for (int i = 1; i < count; ++i)
        if (values[i] % 2 != values[i - 1] % 2) ++current; else current = 1;
    for (int i = 0; i < count; ++i)
        if (values[i] > 0)
            if (values[i] > best) best = values[i];
    while (best > 100) best /= 2 ;
    if (count == 0) return 0; else if (count == 1) return values[0];
    return current * 1000 + best;
}
int main() {
    const int values[] = {3, 4, 5, 5, 200, -7};
    std::printf("%d", f(values, 6));
}
""", ["--function", "f"], "", {7: {"current": 1, "i": 1}, 10: {"i": 0, "best": 1},
                               11: {"best": 200}, 13: {"current": 3, "best": 100}}),
    "macros inside statements, and a loop a macro starts": ("""
#include <cerrno>
#include <cstdio>
#define SQUARE(x) ((x) * (x))
#define UP_TO(i, n) for (int i = 0; i < (n); ++i)
int f(int n) {
    errno = 0;
    int total = SQUARE(n) + 1;
    UP_TO(k, n) {
        total += k;
    }
    return total;
}
int main() { std::printf("%d", f(4)); }
""", ["--function", "f"], "", {12: {"total": 23, "n": 4}}),
    "a braced do-while": ("""
#include <cstdio>
int f(int n) {
    do {
        n += 2;
    } while (n < 5);
    return n;
}
int main() { std::printf("%d", f(1)); }
""", ["--function", "f"], "", {5: {"n": 1}, 7: {"n": 5}}),
    "locals declared without a value": ("""
#include <cstdio>
struct Pair {
    int first;
    int second;
};
int f(int n) {
    int chosen;
    if (n > 2) {
        chosen = 1;
    } else {
        chosen = 2;
    }
    int twice;
    twice = n * 2;
    Pair pair;
    pair.first = n;
    pair.second = twice;
    return chosen + twice + pair.first + pair.second;
}
int main() { std::printf("%d", f(3)); }
""", ["--function", "f"], "", {15: {"chosen": None, "twice": None},
                                16: {"twice": 6, "chosen": None},
                                19: {"twice": 6, "pair.first": None}}),
    "iterators over a string and a vector": ("""
#include <cstdio>
#include <string>
#include <vector>
int main() {
    std::string text = "abc";
    std::vector<int> values = {1, 2, 3, 4};
    int sum = 0;
    for (auto at = text.begin(); at != text.end(); ++at) {
        sum += *at;
    }
    auto last = values.end();
    auto back = text.rbegin();
    sum += static_cast<int>(last - values.begin()) + *back;
    std::printf("%d", sum);
}
""", ["--function", "main"], "", {10: {"at": 0, "sum": 0}, 14: {"last": 4, "back": None}}),
    "a struct whose fields have initializers": ("""
#include <cstdio>
struct Sum {
    double value = 0.0;
    long long terms = 0;
};
Sum sumTo(int n) {
    Sum total;
    for (int i = 1; i <= n; ++i) {
        total.value += i;
        total.terms += 1;
    }
    return total;
}
int main() { std::printf("%.1f", sumTo(3).value); }
""", ["--function", "sumTo"], "", {13: {"total.value": 6.0, "total.terms": 3, "n": 3}}),
    "--given with =": ("""
#include <cstdio>
#include <string>
int main() {
    const int count = 3;
    std::string name = "Ada";
    std::printf("%d %s", count, name.c_str());
}
""", ["--function", "main", "--given", "count", "--given", "name"], "",
        {7: {"count": 3, "name": "Ada"}}),
}


def steps_of(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)["steps"]


class Instrumenter(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write_case(self, source):
        """The case's source, and no copy yet."""
        with open(self.path("case.cpp"), "w", encoding="utf-8") as file:
            file.write(source)
        if os.path.exists(self.path("copy.cpp")):
            os.remove(self.path("copy.cpp"))

    def test_refusals(self):
        for name, (source, args, reason) in REFUSED.items():
            with self.subTest(name):
                self.write_case(source)
                build(self.path("case.cpp"), self.path("original"))
                result = instrument(self.path("case.cpp"), self.path("copy.cpp"), args)
                self.assertEqual(1, result.returncode, result.stderr)
                self.assertRegex(result.stderr, reason)
                self.assertEqual("", result.stdout)
                self.assertFalse(os.path.exists(self.path("copy.cpp")))

    def test_faithful_copies(self):
        for name, (source, args, stdin, expected) in COPIED.items():
            with self.subTest(name):
                self.write_case(source)
                result = instrument(self.path("case.cpp"), self.path("copy.cpp"), args)
                self.assertEqual(0, result.returncode, result.stderr)
                build(self.path("case.cpp"), self.path("original"))
                build(self.path("copy.cpp"), self.path("copy"), "-include", HEADER)
                original = run(self.path("original"), stdin)
                steps_file = self.path("steps.json")
                copy = run(self.path("copy"), stdin, {"STEPS_OUT": steps_file})
                self.assertEqual(original.stdout, copy.stdout)
                self.assertEqual(original.returncode, copy.returncode)
                steps = steps_of(steps_file)
                for line, variables in expected.items():
                    at = [s for s in steps if s["line"] == line]
                    self.assertTrue(at, f"no step on line {line}")
                    recorded = at[0]["variables"]
                    for variable, value in variables.items():
                        if value is None:
                            self.assertNotIn(variable, recorded, f"line {line}")
                        else:
                            self.assertEqual(value, recorded.get(variable), f"line {line}")

    def test_each_test_of_a_condition_is_a_step(self):
        # The condition runs once per test, as in the original: calls counts them. A condition
        # that a macro writes is recorded as it is written; one whose loop's header a macro
        # writes is not recorded at all, and the loop runs as written.
        self.write_case("""
#include <cstdio>
#define BELOW(a, b) ((a) < (b))
#define HEAD while (n > 5
int calls = 0;
int next(int &n) { ++calls; return ++n; }
int f(int n) {
    int sum = 0;
    for (int i = 0; i < 2; ++i) {
        sum += i;
    }
    while (next(n) < 3) {
        sum += n;
    }
    do {
        --n;
    } while (BELOW(0, n));
    for (;;) {
        break;
    }
    HEAD) {
        --n;
    }
    return sum;
}
int main() {
    const int sum = f(0);
    std::printf("%d %d", sum, calls);
}
""")
        result = instrument(self.path("case.cpp"), self.path("copy.cpp"), ["--function", "f"])
        self.assertEqual(0, result.returncode, result.stderr)
        build(self.path("case.cpp"), self.path("original"))
        build(self.path("copy.cpp"), self.path("copy"), "-include", HEADER)
        steps_file = self.path("steps.json")
        copy = run(self.path("copy"), "", {"STEPS_OUT": steps_file})
        self.assertEqual(run(self.path("original")).stdout, copy.stdout)
        self.assertEqual(b"4 3", copy.stdout)
        tests = [(s["line"], s["test"], s["holds"], s["variables"].get("i"),
                  s["variables"].get("n")) for s in steps_of(steps_file) if "test" in s]
        self.assertEqual([(9, "i < 2", True, 0, 0), (9, "i < 2", True, 1, 0),
                          (9, "i < 2", False, 2, 0), (12, "next(n) < 3", True, None, 0),
                          (12, "next(n) < 3", True, None, 1), (12, "next(n) < 3", False, None, 2),
                          (17, "BELOW(0, n)", True, None, 2), (17, "BELOW(0, n)", True, None, 1),
                          (17, "BELOW(0, n)", False, None, 0)],
                         tests)

    def test_a_return_and_a_write_are_held_by_their_steps(self):
        # The value returned as the caller gets it, converted to the return type, and every
        # byte written, each on the step of its statement; a deduced return type, a struct and a
        # void return hold none, and a stream that a macro names is written to as before. The
        # copy writes what the original writes, and calls next as often.
        source = """
#include <cstdio>
#include <iostream>
#define SAY std::cout
struct Pair {
    int a;
    int b;
};
int calls = 0;
int next(int n) { ++calls; return n + 1; }
long long twice(int n) { return n * 2LL; }
int f(int n) {
    std::cout << "n=" << n << '\\n';
    for (int i = 0; i < 2 && std::cout << i; ++i) {
        SAY << '.';
    }
    if (n > 5) {
        return next(n) > 7;
    }
    std::cerr << "small";
    std::cout.put('x').write("yz", 2);
    return twice(n) + 0.5;
}
auto g(int n) {
    return n + 1;
}
Pair h(int n) {
    return {n, n};
}
void v(int n) {
    using std::cout;
    if (n > 0) {
        cout << n;
        return;
    }
}
int main() {
    const int a = f(3);
    const int b = f(7);
    v(4);
    std::printf(" %d %d %d %d %d\\n", a, b, static_cast<int>(g(1)), h(2).a, calls);
}
"""
        self.write_case(source)
        lines = source.split("\n")

        def line(text):
            return next(at + 1 for at, code in enumerate(lines) if text in code)

        result = instrument(self.path("case.cpp"), self.path("copy.cpp"),
                            ["--function", "f", "--function", "g", "--function", "h",
                             "--function", "v"])
        self.assertEqual(0, result.returncode, result.stderr)
        build(self.path("case.cpp"), self.path("original"))
        build(self.path("copy.cpp"), self.path("copy"), "-include", HEADER)
        original = run(self.path("original"))
        steps_file = self.path("steps.json")
        copy = run(self.path("copy"), "", {"STEPS_OUT": steps_file})
        self.assertEqual(original.stdout, copy.stdout)
        self.assertEqual(original.stderr, copy.stderr)
        self.assertEqual((b"n=3\n0.1.xyzn=7\n0.1.4 6 1 2 2 1\n", b"small"),
                         (copy.stdout, copy.stderr))
        held = [(s["line"], {k: s[k] for k in ("returns", "out", "err") if k in s})
                for s in steps_of(steps_file)]
        held = [(at, fields) for at, fields in held if fields]
        loop = line("for (int i")
        self.assertEqual([(line("std::cout << \"n="), {"out": "n=3\n"}),
                          (loop, {"out": "0"}), (loop, {"out": "1"}),
                          (line("std::cerr"), {"err": "small"}),
                          (line("std::cout.put"), {"out": "xyz"}),
                          (line("return twice"), {"returns": 6}),
                          (line("std::cout << \"n="), {"out": "n=7\n"}),
                          (loop, {"out": "0"}), (loop, {"out": "1"}),
                          (line("return next"), {"returns": 1}),
                          (line("cout << n;"), {"out": "4"})],
                         held)

    def test_given_values_replace_the_initializers(self):
        source, args, _, _ = COPIED["--given with ="]
        self.write_case(source)
        self.assertEqual(0, instrument(self.path("case.cpp"), self.path("copy.cpp"),
                                       args).returncode)
        build(self.path("copy.cpp"), self.path("copy"), "-include", HEADER)
        given = run(self.path("copy"), "", {"STEPS_GIVEN_count": "7", "STEPS_GIVEN_name": "Lin"})
        self.assertEqual(b"7 Lin", given.stdout)

    def test_clang_args_reach_the_parse_and_a_header_is_never_named(self):
        # As the compile service parses: with the compiler's own flags, a branch of #if that the
        # compiler skips is skipped, and an error is told at the source's own line, or without
        # a line, never at a header's, whose path belongs to the server.
        with open(self.path("box.hpp"), "w", encoding="utf-8") as file:
            file.write("template <class T> int twice(T t) { return t.nothing(); }\n"
                       "#ifdef BROKEN\nint broken = ;\n#endif\n")
        cases = [
            ("a branch that the flags skip", "#ifndef FOR_THE_PAGE\n#error not here\n#endif\n",
             ["--clang-arg=-DFOR_THE_PAGE"], None),
            ("a template of a header that the source instantiates wrongly",
             '#include "box.hpp"\nint g(int n) {\n    return twice(n);\n}\n',
             ["--clang-arg=-DFOR_THE_PAGE"],
             r"^instrument\.py: line 3: \S*case\.cpp does not parse: member reference base "
             r"type 'int' is not a structure or union\n$"),
            ("an error in a header that the source includes",
             '\n#include "box.hpp"\n', ["--clang-arg=-DBROKEN"],
             r"^instrument\.py: line 2: \S*case\.cpp does not parse: expected expression\n$"),
            ("an error in a header that the flags include",
             "", ["--clang-arg=-DBROKEN", "--clang-arg=-include",
                  f"--clang-arg={self.path('box.hpp')}"],
             r"^instrument\.py: \S*case\.cpp does not parse: a header that it includes stops "
             r"at an error\n$"),
        ]
        body = "#include <cstdio>\nint f(int n) {\n    return n + 1;\n}\n" \
               "int main() { std::printf(\"%d\", f(1)); }\n"
        for name, start, clang_args, refusal in cases:
            with self.subTest(name):
                self.write_case(start + body)
                result = instrument(self.path("case.cpp"), self.path("copy.cpp"),
                                    ["--function", "f", *clang_args])
                if refusal is None:
                    self.assertEqual(0, result.returncode, result.stderr)
                    self.assertTrue(os.path.exists(self.path("copy.cpp")))
                    # Without the flags the parse stops at the #error, as before.
                    os.remove(self.path("copy.cpp"))
                    plain = instrument(self.path("case.cpp"), self.path("copy.cpp"),
                                       ["--function", "f"])
                    self.assertEqual(1, plain.returncode)
                    self.assertRegex(plain.stderr, r"does not parse: .*case\.cpp:2:2: error: "
                                                   r"not here\n$")
                else:
                    self.assertEqual(1, result.returncode, result.stderr)
                    self.assertRegex(result.stderr, refusal)
                    self.assertNotIn("box.hpp", result.stderr)
                    self.assertFalse(os.path.exists(self.path("copy.cpp")))
        # emscripten's libc++ is of ABI version 2, whose names are std::__2::basic_string and
        # std::__2::vector: a string, a vector and their iterators are recorded all the same.
        with self.subTest("the strings and vectors of libc++'s ABI version 2"):
            source, args, stdin, expected = COPIED["iterators over a string and a vector"]
            self.write_case(source)
            result = instrument(self.path("case.cpp"), self.path("copy.cpp"),
                                [*args, "--clang-arg=-stdlib=libc++",
                                 "--clang-arg=-D_LIBCPP_ABI_VERSION=2"])
            self.assertEqual(0, result.returncode, result.stderr)
            build(self.path("copy.cpp"), self.path("copy"), "-include", HEADER)
            steps_file = self.path("steps.json")
            run(self.path("copy"), stdin, {"STEPS_OUT": steps_file})
            steps = steps_of(steps_file)
            for line, variables in {**expected, 10: {**expected[10], "text": "abc"}}.items():
                recorded = [s for s in steps if s["line"] == line][0]["variables"]
                for variable, value in variables.items():
                    self.assertEqual(value, recorded.get(variable), f"line {line}: {variable}")

    def test_a_missing_source_is_one_line(self):
        result = instrument(self.path("nothing.cpp"), self.path("copy.cpp"), ["--function", "f"])
        self.assertEqual(1, result.returncode)
        self.assertRegex(result.stderr, r"^instrument\.py: cannot read .*nothing\.cpp: No such "
                                        r"file or directory\n$")
        self.assertFalse(os.path.exists(self.path("copy.cpp")))


# The project's programs: at a step, the variables in scope that it must record.
PROGRAMS = {
    "vector-grid": ("demos/vector_grid.cpp", ["--function", "main=rows"], "",
                    ["row", "column", "rowCount", "columnCount", "rows"]),
    "factorial-digits": ("factorial/factorial_digits.cpp",
                         ["--function", "logSumTo", "--function", "addLog10"], "1 30\n",
                         ["total.sum", "total.compensation", "total.largestCompensation", "i"]),
    "string-walk": ("demos/string_walk.cpp", ["--function", "main=text"], "",
                    ["text", "character"]),
}


class EveryVariableInScope(unittest.TestCase):
    def test_programs(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, (source, args, stdin, names) in PROGRAMS.items():
                with self.subTest(name):
                    copy = os.path.join(folder, "copy.cpp")
                    result = instrument(os.path.join(PROJECT, source), copy, args)
                    self.assertEqual(0, result.returncode, result.stderr)
                    binary = os.path.join(folder, "copy")
                    build(copy, binary, "-include", HEADER)
                    steps_file = os.path.join(folder, "steps.json")
                    run(binary, stdin, {"STEPS_OUT": steps_file})
                    seen = set()
                    for step in steps_of(steps_file):
                        seen.update(step["variables"])
                    for variable in names:
                        self.assertIn(variable, seen)


if __name__ == "__main__":
    if PROJECT is None:
        sys.exit("usage: instrument_test.py PROJECT_DIR CXX")
    unittest.main(argv=sys.argv[:1], verbosity=2)
