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
  ['a file of the machine', '#include "/etc/passwd"\nint main() {}\n',
    [1, 1, 'only the C++ standard library']],
  ['an absolute path in angle brackets', 'int a;\n  #include </etc/passwd>\n',
    [2, 3, 'only the C++ standard library']],
  ['a header that is not the standard library\'s', '#include <sys/stat.h>\n',
    [1, 1, 'only the C++ standard library']],
  ['a header written by a macro', '#define H "/etc/passwd"\n#include H\n', [2, 1, 'macro']],
  ['a header in angle brackets written by a macro', '#define H <vector>\n#include H\n',
    [2, 1, 'macro']],
  ['the digraph %:', '%:include "/etc/passwd"\n', [1, 1, 'only the C++ standard library']],
  ['a directive spliced across lines', '#\\\ninclude "/etc/passwd"\n',
    [1, 1, 'only the C++ standard library']],
  ['inline assembly after a number with separators', "int n = 1'000; asm(\"\");\n", [1, 16, 'asm']],
  ['a directive after a comment', '/* hidden */ # include "/etc/passwd"\n',
    [1, 14, 'only the C++ standard library']],
  ['#include_next', '#include_next <vector>\n', [1, 1, '#include_next']],
  ['#import', '#import <vector>\n', [1, 1, '#import']],
  ['#embed', 'const char data[] = {\n#embed "/etc/passwd"\n};\n', [2, 1, '#embed']],
  ['#line with a file name', '#line 1 "/etc/passwd"\n', [1, 1, '#line']],
  ['#pragma GCC dependency', '#pragma GCC dependency "/etc/passwd"\n', [1, 1, '#pragma']],
  ['__has_include of a file outside', '#if __has_include("/etc/passwd")\n#endif\n',
    [1, 5, '__has_include']],
  ['.incbin in inline assembly', 'asm(".incbin \\"/etc/hostname\\"");\n', [1, 1, 'asm']],
  ['__asm__', 'int main() { __asm__ volatile(""); }\n', [1, 14, '__asm__']],
  ['_Pragma', '_Pragma("GCC dependency \\"/etc/passwd\\"")\n', [1, 1, '_Pragma']],
  ['pasting that spells asm', '#define PASTE(a, b) a ## b\nPASTE(as, m)("");\n', [1, 23, '##']],
  ['pasting with the digraph', '#define PASTE(a, b) a %:%: b\n', [1, 23, '##']],
  ['a header unit named by its path', 'import "/etc/passwd";\n', [1, 1, 'import']],
  ['a string that does not end', 'const char *s = "abc;\n', [1, 17, 'does not end']],
  ['a raw string that does not end', 'auto s = R"x(abc)";\n', [1, 11, 'does not end']],
  ['a NUL byte', 'int a;\0\n', [1, 7, 'NUL']],
  // Line splices as clang makes them: blanks may stand between the backslash and the line end,
  // which may be \r\n, \n\r or a lone \r, and lines are counted as clang counts them.
  ['a splice with a space before its line end', 'as\\ \nm(".incbin \\"/etc/hostname\\"");\n',
    [1, 1, 'asm']],
  ['a splice with a tab, a form feed and a vertical tab', 'int a; as\\\t\f\v\nm("");\n',
    [1, 8, 'asm']],
  ['a splice at \r\n', '#\\\r\ninclude "/etc/passwd"\r\n', [1, 1, 'only the C++ standard library']],
  ['a splice with a space at \r\n', '#\\ \r\ninclude "/etc/passwd"\r\n',
    [1, 1, 'only the C++ standard library']],
  ['a splice at a lone \r', '_Pra\\\rgma("GCC dependency \\"/etc/passwd\\"")\n', [1, 1, '_Pragma']],
  ['a splice at \n\r', 'int a;\n__as\\\n\rm__("");\n', [2, 1, '__asm__']],
  ['a lone \r ends a line', 'int a;\rasm("");\n', [2, 1, 'asm']],
  ['a splice in a directive\'s name', '#pra\\ \ngma GCC dependency "/etc/passwd"\n',
    [1, 1, '#pragma']],
  ['pasting spliced', '#define PASTE(a, b) a #\\\n# b\n', [1, 23, '##']],
  ['pasting with the digraph spliced', '#define PASTE(a, b) a %:%\\\n: b\n', [1, 23, '##']],
  ['the digraph %: spliced', '%\\\n:include "/etc/passwd"\n',
    [1, 1, 'only the C++ standard library']],
  ['no trigraphs: ??/ is no splice', '// ??/\nasm("");\n', [2, 1, 'asm']],
  // pp-numbers as clang lexes them: a ' that a digit, letter or _ follows is part of one.
  ['a separator after a point', "n = 1.'a; asm(\"\"); //'\n", [1, 11, 'asm']],
  ['a separator in a number that starts with a point', "n = .5'a; asm(\"\"); //'\n",
    [1, 11, 'asm']],
  ['a separator after p+ in a hexadecimal number', "n = 0x1p+'a; asm(\"\"); //'\n", [1, 14, 'asm']],
  ['a separator after P- in a hexadecimal number', "n = 0X1P-'a; asm(\"\"); //'\n", [1, 14, 'asm']],
  ['e+ then a separator, then an empty character', "n = 1e+'x''; asm(\"\"); //'\n", [1, 14, 'asm']],
  ['no separator before a point', "n = 1'.'; asm(\"\"); //'\n", [1, 11, 'asm']],
  ['no separator before $', "n = 1'$'; asm(\"\"); //'\n", [1, 11, 'asm']],
  ['no sign after a separator\'s e', "n = 1'e+'x'; asm(\"\"); //'\n", [1, 14, 'asm']],
  ['no sign after p in a number that is not hexadecimal', "n = 1p+'a'; asm(\"\"); //'\n",
    [1, 13, 'asm']],
  // Directives read as clang's preprocessor reads them: a comment, whatever lines it spans, is one
  // space, and #error takes the rest of its line as bare text.
  ['a comment across lines between # and include', '# /*\n*/ include "/etc/passwd"\n',
    [1, 1, 'only the C++ standard library']],
  ['a comment across lines after #include', 'int a;\n  #include /*\n\n*/ "/etc/passwd"\n',
    [2, 3, 'only the C++ standard library']],
  ['a comment on one line between # and include', '# /*x*/ include "/etc/passwd"\n',
    [1, 1, 'only the C++ standard library']],
  ['the digraph and a comment across lines', '%: /*\n*/ include "/etc/passwd"\n',
    [1, 1, 'only the C++ standard library']],
  ['a comment across lines before #pragma\'s name', '# /*\n*/ pragma clang __debug crash\n',
    [1, 1, '#pragma']],
  ['a comment across lines after #pragma', '#pragma /*\n*/ GCC dependency "/etc/passwd"\n',
    [1, 1, '#pragma']],
  ['#pragma that crashes clang', 'int a;\n#pragma clang __debug crash\n', [2, 1, '#pragma']],
  ['#include_next after a comment across lines', '#/*\n*/include_next <vector>\n',
    [1, 1, '#include_next']],
  ['a comment across lines after the header', '#include <vector> /*\n*/ "/etc/passwd"\n',
    [1, 1, 'only the C++ standard library']],
  ['a comment in the header\'s brackets', '#include </**/vector>\n',
    [1, 1, 'only the C++ standard library']],
  ['a line marker', '# 1 "/etc/passwd"\n', [1, 1, 'directive']],
  ['a comment that #error does not end', '#error /*\n#include "/etc/passwd" */\n',
    [1, 1, '#error']],
  ['a raw string that #error does not end', '#error R"(\n#include "/etc/passwd"\n)"\n',
    [1, 1, '#error']],
  // Comments, literals and raw strings.
  ['the line after a // comment', '// a comment\nasm("");\n', [2, 1, 'asm']],
  ['the line after a // comment at \r\n', '// a comment\r\nasm("");\r\n', [2, 1, 'asm']],
  ['the line after a // comment at a lone \r', '// a comment\rasm("");\r', [2, 1, 'asm']],
  ['after a comment', '/* a comment */ asm("");\n', [1, 17, 'asm']],
  ['a raw string ends at )DELIMITER" only', 'auto s = R"d()")d"; asm(""); //"\n', [1, 21, 'asm']],
  ['after a raw string with the prefix LR', 'auto s = LR"x(")x"; asm(""); //"\n', [1, 21, 'asm']],
  ['after a raw string with the prefix u8R', 'auto s = u8R"x(")x"; asm(""); //"\n', [1, 22, 'asm']],
  ['after a raw string with the prefix uR', 'auto s = uR"x(")x"; asm(""); //"\n', [1, 21, 'asm']],
  ['after a raw string with the prefix UR', 'auto s = UR"x(")x"; asm(""); //"\n', [1, 21, 'asm']],
  ['no splice in a raw string', 'auto s = R"x()\\\nx"\' )x"; asm(""); //\'\n', [2, 10, 'asm']],
  ['$ in a name, so no raw string opens', 'auto $R"x(" asm(""); //)x"\n', [1, 13, 'asm']],
  ['a character that does not end', "char c = 'a;\n", [1, 10, 'does not end']],
  ['a raw string with a space in its delimiter', 'auto s = R"a b(x)a b";\n',
    [1, 11, 'does not end']],
  ['a raw string with a splice in its delimiter', 'auto s = R"x\\\n(x)x";\n',
    [1, 11, 'does not end']],
  ['a raw string with a delimiter over 16 characters',
    'auto s = R"12345678901234567(x)12345678901234567";\n', [1, 11, 'does not end']],
  // The other names, and names that the check cannot see whole.
  ['__asm', 'int main() { __asm(""); }\n', [1, 14, '__asm']],
  ['asm in a directive', '#define A asm\n', [1, 11, 'asm']],
  ['__pragma', '__pragma(once)\n', [1, 1, '__pragma']],
  ['__has_include_next', '#if __has_include_next(<vector>)\n#endif\n',
    [1, 5, '__has_include_next']],
  ['__has_embed', '#if __has_embed("/etc/passwd")\n#endif\n', [1, 5, '__has_embed']],
  ['export import', 'export import "/etc/passwd";\n', [1, 8, 'import']],
  ['a universal character name in a name', '\\u0061sm("");\n', [1, 1, 'backslash']],
  ['a universal character name inside a name', 'int a; as\\u006D("");\n', [1, 10, 'backslash']],
  ['a long universal character name', '_\\U00000050ragma("once")\n', [1, 2, 'backslash']],
  ['a character beyond ASCII in a name', 'int caf\u00e9 = 1;\n', [1, 8, 'ASCII']],
  ['a space beyond ASCII', 'int\u00a0asm;\n', [1, 4, 'ASCII']],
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
  ['the standard library\'s headers',
    '#include <vector>\n#  include <string>\n%:include <cmath>\n'],
  ['the words in a string, a character and comments',
    'const char *s = "#include \\"/etc/passwd\\" asm ## _Pragma";\n' +
    "const char c = '#'; // #include \"/etc/passwd\" asm\n/* import \"x\"; ## */\n"],
  ['a raw string that holds them', 'const char *s = R"x(#include "/etc/passwd"\n asm ## )" )x";\n'],
  ['digits separated by quotes, then a character', "int n = 1'000'000; char c = 'a';\n"],
  ['a header name spliced across lines', '#include <vec\\\ntor>\n'],
  ['macros and conditionals', '#define TWICE(x) ((x) * 2)\n#ifdef TWICE\n#undef TWICE\n#elif 1\n' +
    '#else\n#error no\n#endif\n#\n'],
  ['a name that holds a refused one', 'int asmCount = 0; int important = 1;\n'],
  ['a header with no space, or after comments, at \r\n',
    '#include<vector>\r\n#include /* the vectors */ <vector> // here\r\nint a;\r\n'],
  ['numbers with exponents and points', 'double d = 0x1p-3 + 1e+5 + .5e-2 + 1.5E-3 + 0x1.8P+1;\n'],
  ['characters and strings that hold quotes',
    "char q = '\\''; char d = '\"'; const char *s = \"\\\"'\"; const char *t = \"\\\\\";\n"],
  ['literals with prefixes',
    'auto a = u8"asm"; auto b = L\'#\'; auto c = u\'#\'; auto d = U"##";\n'],
  ['raw strings that hold )"',
    'auto s = u8R"d()" asm )")d"; auto t = LR"(")"; auto u = uR"-(")-";\n'],
  ['a raw string across lines in a #define', '#define TEXT R"(\n#include "/etc/passwd"\n)"\n'],
  ['a raw string, whose splice is no splice, ends late',
    'auto s = R"x(a)x\\\n"; asm(""); //)x";\n'],
  ['a character opened after a number that took e+ and a separator',
    "n = 1e+'x'; asm(\"\"); //'\n"],
  ['a // comment continued by a splice', '// a comment \\\n#include "/etc/passwd"\nint a;\n'],
  ['a // comment continued by a splice with a space', '// a comment \\ \n asm("");\n'],
  ['characters beyond ASCII in literals and comments',
    'const char *s = "caf\u00e9 \\u0061sm"; // \u00e9t\u00e9\n/* \\u0061sm */\n'],
  ['#error with words that look like literals', '#error don\'t use "this\n#error a /* b */ c\n'],
  ['a # that is not first on its line', 'int a; # include "/etc/passwd"\n'],
  ['a # after a comment that spans lines is not first on its line',
    'int a; /*\n*/ # pragma clang __debug crash\n'],
  ['no trigraphs: ??= is no #', '??=include "/etc/passwd"\n'],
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
