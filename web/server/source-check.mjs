// Whether a learner's C++ source may be handed to the compiler, which runs on the server: it may
// include the C++ standard library's headers and nothing else, and use nothing that makes the
// toolchain read a file that the source names. The check reads the source as the preprocessor
// will, before anything else does: lines spliced at a backslash, comments and literals set
// aside, %: read as #. It refuses
//   - every directive but #include <HEADER> of a standard header, #define, #undef, the
//     conditionals, #error and the empty one: a quoted or computed #include, #include_next,
//     #embed, #import, #line and #pragma each name or touch a file;
//   - asm in all its spellings, which can embed a file (.incbin), _Pragma and __pragma, which are
//     #pragma by another name, __has_include and its kin, which probe for a file, and import,
//     which can name a header by its path;
//   - ## outside a literal, since pasting can spell any of those names without writing it.
// refusal(source) is null for a source that may be compiled, else { line, column, text }: where
// the first thing refused starts and why, quoting nothing but the source's own words.

// The headers of the C++ standard library, C++20's and C's in their C++ form.
export const STANDARD_HEADERS = new Set(`algorithm any array atomic barrier bit bitset cassert
  cctype cerrno cfenv cfloat charconv chrono cinttypes climits clocale cmath codecvt compare
  complex concepts condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio
  cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem format
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
  iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
  ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
  source_location span sstream stack stdexcept stop_token streambuf string string_view syncstream
  system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility
  valarray variant vector version`.split(/\s+/));

const DIRECTIVES = new Set(['include', 'define', 'undef', 'if', 'ifdef', 'ifndef', 'elif',
  'else', 'endif', 'error']);
const NAMES = new Set(['asm', '__asm', '__asm__', '_Pragma', '__pragma', '__has_include',
  '__has_include_next', '__has_embed', 'import']);

// The source as the preprocessor reads its directives and names: the same length and lines,
// with a comment, a string literal and a character literal each blanked to spaces (a string's
// quotes kept), so that nothing in them counts; each position of the result is that position of
// the source once its line splices are gone, whose place in the source `where` gives.
function blanked(source) {
  // Line splicing first: a backslash at the end of a line joins the next one to it.
  let text = '';
  const where = []; // [line, column] in the source of each character of text
  let line = 1;
  let column = 1;
  for (let at = 0; at < source.length; at += 1) {
    const splice = /^\\\r?\n/.exec(source.slice(at, at + 3));
    if (splice) {
      at += splice[0].length - 1;
      line += 1;
      column = 1;
      continue;
    }
    text += source[at];
    where.push([line, column]);
    if (source[at] === '\n') {
      line += 1;
      column = 1;
    } else {
      column += 1;
    }
  }
  const out = text.split('');
  const blank = (from, to) => {
    for (let i = from; i < to; i += 1) if (out[i] !== '\n') out[i] = ' ';
  };
  let at = 0;
  while (at < text.length) {
    const rest = text.slice(at, at + 2);
    if (rest === '//') {
      const end = text.indexOf('\n', at);
      const stop = end < 0 ? text.length : end;
      blank(at, stop);
      at = stop;
    } else if (rest === '/*') {
      const end = text.indexOf('*/', at + 2);
      const stop = end < 0 ? text.length : end + 2;
      blank(at, stop);
      at = stop;
    } else if (/[A-Za-z_0-9]/.test(text[at])) {
      // A name or a number, whole: a raw string's prefix ends in R, a number may hold ' as a
      // separator of its digits, and neither is a literal's start.
      const word = /^[A-Za-z_0-9]+(?:'[A-Za-z_0-9]+)*/.exec(text.slice(at))[0];
      const number = /^[0-9]/.test(word);
      const raw = !number && /^(?:u8|u|U|L)?R$/.test(word) && text[at + word.length] === '"';
      if (raw) {
        const open = at + word.length;
        const delimiter = /^"([^()\\\s]{0,16})\(/.exec(text.slice(open));
        if (!delimiter) return { text: out.join(''), where, open: where[open] };
        const close = text.indexOf(`)${delimiter[1]}"`, open);
        if (close < 0) return { text: out.join(''), where, open: where[open] };
        const stop = close + delimiter[1].length + 2;
        blank(open + 1, stop - 1);
        at = stop;
      } else {
        at += number ? word.length : /^[A-Za-z_0-9]+/.exec(word)[0].length;
      }
    } else if (text[at] === '"' || text[at] === "'") {
      const quote = text[at];
      let end = at + 1;
      while (end < text.length && text[end] !== quote && text[end] !== '\n') {
        end += text[end] === '\\' ? 2 : 1;
      }
      if (end >= text.length || text[end] !== quote) {
        return { text: out.join(''), where, open: where[at] };
      }
      blank(at + 1, end);
      at = end + 1;
    } else {
      at += 1;
    }
  }
  return { text: out.join(''), where };
}

export function refusal(source) {
  if (source.includes('\0')) {
    const before = source.slice(0, source.indexOf('\0')).split('\n');
    return { line: before.length, column: before[before.length - 1].length + 1,
      text: 'the source holds a NUL byte' };
  }
  const { text, where, open } = blanked(source);
  const at = (offset, why) => ({ line: where[offset][0], column: where[offset][1], text: why });
  if (open) {
    return { line: open[0], column: open[1], text: 'a literal or a raw string that does not end' };
  }
  // Directives: a line whose first token is # or %:.
  let start = 0;
  for (const lineText of text.split('\n')) {
    const directive = /^([ \t\v\f\r]*)(#|%:)[ \t\v\f\r]*([A-Za-z_]\w*)?(.*)$/.exec(lineText);
    if (directive) {
      const hash = start + directive[1].length;
      const name = directive[3];
      if (name !== undefined && !DIRECTIVES.has(name)) {
        return at(hash, `#${name} is not taken here: a program may use #include <HEADER> of the ` +
          'standard library, #define, #undef, the conditionals and #error');
      }
      if (name === 'include') {
        const header = /^[ \t\v\f\r]*<([A-Za-z_]+)>[ \t\v\f\r]*$/.exec(directive[4]);
        if (!header || !STANDARD_HEADERS.has(header[1])) {
          return at(hash, 'only the C++ standard library\'s headers may be included, as ' +
            '#include <vector>: not a file of this machine, nor a header written by a macro');
        }
      }
    }
    start += lineText.length + 1;
  }
  for (const match of text.matchAll(/[A-Za-z_]\w*|##|%:%:/g)) {
    if (match[0] === '##' || match[0] === '%:%:') {
      return at(match.index, '## is not taken here: pasting can spell a name that reads a file');
    }
    if (NAMES.has(match[0])) {
      return at(match.index, `${match[0]} is not taken here: it can make the compiler read a file`);
    }
  }
  return null;
}
