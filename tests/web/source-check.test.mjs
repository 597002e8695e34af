// The check of a learner's source before the compiler sees it (web/server/source-check.mjs), under
// node: each way in to a file of the server that a source could take is refused where it starts,
// and sources that only look like one, and the project's own programs, are taken.
//   SOURCE_DIR=. node --test tests/web/source-check.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { refusal } from '../../web/server/source-check.mjs';

const { SOURCE_DIR } = process.env;

// A source, and where the check must refuse it: [line, column, a word of its reason].
const refused = [
  ['a file of the machine', '#include "/etc/passwd"\nint main() {}\n', [1, 1, 'only the C++ standard library']],
  ['an absolute path in angle brackets', 'int a;\n  #include </etc/passwd>\n', [2, 3, 'only the C++ standard library']],
  ['a header that is not the standard library\'s', '#include <sys/stat.h>\n', [1, 1, 'only the C++ standard library']],
  ['a header written by a macro', '#define H "/etc/passwd"\n#include H\n', [2, 1, 'macro']],
  ['a header in angle brackets written by a macro', '#define H <vector>\n#include H\n', [2, 1, 'macro']],
  ['the digraph %:', '%:include "/etc/passwd"\n', [1, 1, 'only the C++ standard library']],
  ['a directive spliced across lines', '#\\\ninclude "/etc/passwd"\n', [1, 1, 'only the C++ standard library']],
  ['inline assembly after a number with separators', "int n = 1'000; asm(\"\");\n", [1, 16, 'asm']],
  ['a directive after a comment', '/* hidden */ # include "/etc/passwd"\n', [1, 14, 'only the C++ standard library']],
  ['#include_next', '#include_next <vector>\n', [1, 1, '#include_next']],
  ['#import', '#import <vector>\n', [1, 1, '#import']],
  ['#embed', 'const char data[] = {\n#embed "/etc/passwd"\n};\n', [2, 1, '#embed']],
  ['#line with a file name', '#line 1 "/etc/passwd"\n', [1, 1, '#line']],
  ['#pragma GCC dependency', '#pragma GCC dependency "/etc/passwd"\n', [1, 1, '#pragma']],
  ['__has_include of a file outside', '#if __has_include("/etc/passwd")\n#endif\n', [1, 5, '__has_include']],
  ['.incbin in inline assembly', 'asm(".incbin \\"/etc/hostname\\"");\n', [1, 1, 'asm']],
  ['__asm__', 'int main() { __asm__ volatile(""); }\n', [1, 14, '__asm__']],
  ['_Pragma', '_Pragma("GCC dependency \\"/etc/passwd\\"")\n', [1, 1, '_Pragma']],
  ['pasting that spells asm', '#define PASTE(a, b) a ## b\nPASTE(as, m)("");\n', [1, 23, '##']],
  ['pasting with the digraph', '#define PASTE(a, b) a %:%: b\n', [1, 23, '##']],
  ['a header unit named by its path', 'import "/etc/passwd";\n', [1, 1, 'import']],
  ['a string that does not end', 'const char *s = "abc;\n', [1, 17, 'does not end']],
  ['a raw string that does not end', 'auto s = R"x(abc)";\n', [1, 11, 'does not end']],
  ['a NUL byte', 'int a;\0\n', [1, 7, 'NUL']],
];

test('every way in to a file is refused where it starts', () => {
  for (const [what, source, [line, column, word]] of refused) {
    const found = refusal(source);
    assert.ok(found, `${what}: taken`);
    assert.deepEqual([found.line, found.column], [line, column], `${what}: ${found.text}`);
    assert.ok(found.text.includes(word), `${what}: ${found.text}`);
    // The reason quotes nothing of a file: only the check's own words.
    assert.ok(!found.text.includes('/etc'), `${what}: ${found.text}`);
  }
});

const taken = [
  ['the standard library\'s headers', '#include <vector>\n#  include <string>\n%:include <cmath>\n'],
  ['the words in a string, a character and comments',
    'const char *s = "#include \\"/etc/passwd\\" asm ## _Pragma";\n' +
    "const char c = '#'; // #include \"/etc/passwd\" asm\n/* import \"x\"; ## */\n"],
  ['a raw string that holds them', 'const char *s = R"x(#include "/etc/passwd"\n asm ## )" )x";\n'],
  ['digits separated by quotes, then a character', "int n = 1'000'000; char c = 'a';\n"],
  ['a header name spliced across lines', '#include <vec\\\ntor>\n'],
  ['macros and conditionals', '#define TWICE(x) ((x) * 2)\n#ifdef TWICE\n#undef TWICE\n#elif 1\n' +
    '#else\n#error no\n#endif\n#\n'],
  ['a name that holds a refused one', 'int asmCount = 0; int important = 1;\n'],
];

test('sources that only look like a way in are taken', () => {
  for (const [what, source] of taken) {
    assert.equal(refusal(source), null, what);
  }
});

test("the project's own programs are taken", () => {
  for (const file of ['array_input/rem_dups.cpp', 'array_input/last_occur.cpp',
    'array_fixed/left_rotate.cpp', 'array_fixed/max_even_odd.cpp', 'factorial/factorial_digits.cpp',
    'demos/vector_grid.cpp', 'demos/name_echo.cpp', 'demos/string_walk.cpp']) {
    assert.equal(refusal(readFileSync(join(SOURCE_DIR, file), 'utf8')), null, file);
  }
});
