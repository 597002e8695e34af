// Whether a learner's C++ source may be handed to the compiler, which runs on the server: it may
// include the C++ standard library's headers and nothing else, and use nothing that makes the
// toolchain read a file of the machine or crash on purpose. The check splits the source into
// tokens as clang's lexer does in C++20 (lines spliced where a backslash and blanks end one, but
// not in a raw string; pp-numbers whole; no trigraphs) and finds directives as its preprocessor
// does: a # or %: first on its line, running to a line end outside any comment. It refuses
//   - every directive but #include <HEADER> of a standard header, #define, #undef, the
//     conditionals, #error and the empty one: a quoted or computed #include, #include_next,
//     #embed, #import, #line, a line marker and #pragma each name or touch a file, or crash;
//   - asm in all its spellings, which can embed a file (.incbin), _Pragma and __pragma, which are
//     #pragma by another name, __has_include and its kin, which probe for a file, and import,
//     which can name a header by its path;
//   - ## outside a literal, since pasting can spell any of those names without writing it;
//   - outside literals and comments, a backslash (\u can spell a name) and any character beyond
//     ASCII, whose splitting into tokens the check does not follow;
//   - a literal that does not end, and a comment or raw string that goes on past the line of an
//     #error, which clang reads to its line end as bare text.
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

// Characters as clang's lexer classes them; `of` is false past the end of the text.
const BLANK = ' \t\v\f';
const LINE_END = '\n\r';
const LETTER = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_';
const DIGIT = '0123456789';
const IDENTIFIER = `${LETTER}${DIGIT}$`;
const NUMBER_BODY = `${LETTER}${DIGIT}.`;
const DELIMITER = `${LETTER}${DIGIT}{}[]#<>%:;.?*+-/^&|~!=,"'`;
const of = (set, char) => char?.length === 1 && set.includes(char);
const RAW_PREFIXES = new Set(['R', 'u8R', 'uR', 'UR', 'LR']);

// The length of the line splice at `at`, 0 where none starts: a backslash, blanks, then one line
// end, \r\n or \n\r counted as one.
function spliceAt(source, at) {
  if (source[at] !== '\\') return 0;
  let end = at + 1;
  while (of(BLANK, source[end])) end += 1;
  const first = source[end];
  if (!of(LINE_END, first)) return 0;
  end += 1;
  if (of(LINE_END, source[end]) && source[end] !== first) end += 1;
  return end - at;
}

// The source with its splices gone, `origin` the offset in the source of each of its characters
// (and of its end), `logical` the index in it of each offset of the source, or of the next one
// kept.
function spliced(source) {
  const kept = [];
  const origin = [];
  for (let at = 0; at < source.length;) {
    const length = spliceAt(source, at);
    if (length) {
      at += length;
    } else {
      kept.push(source[at]);
      origin.push(at);
      at += 1;
    }
  }
  origin.push(source.length);
  const logical = new Int32Array(source.length + 1).fill(-1);
  origin.forEach((offset, index) => { logical[offset] = index; });
  for (let at = source.length - 1; at >= 0; at -= 1) {
    if (logical[at] < 0) logical[at] = logical[at + 1];
  }
  return { text: kept.join(''), origin, logical };
}

// The tokens of the source, spaces, line ends and comments among them, each { kind, start, end }
// in the spliced text (a raw string's body is read from the source itself, where no splice
// happens). 'unended' is a literal cut by its line end, 'badraw' a raw string without a valid
// delimiter or an end, 'backslash' and 'foreign' a backslash or a character beyond ASCII.
function* lexed(source, { text, origin, logical }) {
  let at = 0;
  const token = (kind, end, more) => {
    const found = { kind, start: at, end, ...more };
    at = end;
    return found;
  };
  while (at < text.length) {
    const char = text[at];
    const next = text[at + 1];
    let end = at + 1;
    if (of(BLANK, char)) {
      while (of(BLANK, text[end])) end += 1;
      yield token('space', end);
    } else if (of(LINE_END, char)) {
      yield token('newline', end);
    } else if (char === '/' && next === '/') {
      while (end < text.length && !of(LINE_END, text[end])) end += 1;
      yield token('comment', end);
    } else if (char === '/' && next === '*') {
      const close = text.indexOf('*/', at + 2);
      yield token('comment', close < 0 ? text.length : close + 2);
    } else if (of(LETTER, char) || char === '$') {
      while (of(IDENTIFIER, text[end])) end += 1;
      const word = text.slice(at, end);
      yield token('identifier', end, { word });
      if (RAW_PREFIXES.has(word) && text[end] === '"') {
        // As clang reads it: up to 16 characters of delimiter, (, then the body up to )DELIMITER".
        const open = origin[end] + 1;
        let length = 0;
        while (length < 16 && of(DELIMITER, source[open + length])) length += 1;
        const delimiter = source.slice(open, open + length);
        const close = source[open + length] === '(' ?
          source.indexOf(`)${delimiter}"`, open + length + 1) : -1;
        if (close < 0) {
          yield token('badraw', text.length);
          return;
        }
        const stop = close + length + 2;
        const lineEnd = /[\n\r]/.test(source.slice(open, stop));
        yield token('raw', logical[stop], { lineEnd });
      }
    } else if (of(DIGIT, char) || (char === '.' && of(DIGIT, next))) {
      // A pp-number as clang lexes it: e+ and e- go on it, p+ and p- only on a hexadecimal one,
      // and ' when a digit, letter or _ follows; a sign or a ' starts afresh, with no letter
      // before it.
      end = char === '.' ? at + 2 : at + 1;
      const hexadecimal = char === '0' && of('xX', next);
      for (;;) {
        let previous = '';
        while (of(NUMBER_BODY, text[end])) {
          previous = text[end];
          end += 1;
        }
        if (of('+-', text[end]) && (of('eE', previous) || (hexadecimal && of('pP', previous)))) {
          end += 1;
        } else if (text[end] === "'" && of(`${LETTER}${DIGIT}`, text[end + 1])) {
          end += 2;
        } else {
          break;
        }
      }
      yield token('number', end);
    } else if (char === '"' || char === "'") {
      // A backslash takes the character after it, but not a line end.
      for (;;) {
        const escaped = text[end] === '\\';
        if (escaped) end += 1;
        if (end >= text.length || of(LINE_END, text[end])) {
          yield token('unended', end);
          break;
        }
        end += 1;
        if (!escaped && text[end - 1] === char) {
          yield token('literal', end);
          break;
        }
      }
    } else if (char === '.') {
      yield token('punctuator', next === '.' && text[at + 2] === '.' ? at + 3 : end, { word: '.' });
    } else if (char === '#' || (char === '%' && next === ':')) {
      // # and %: are one, as ## and %:%: are.
      end = char === '#' ? at + 1 : at + 2;
      const pasting = char === '#' ? next === '#' : text.slice(end, end + 2) === '%:';
      if (pasting) end += char === '#' ? 1 : 2;
      yield token('punctuator', end, { word: pasting ? '##' : '#' });
    } else if (char === '<' && of('%:', next)) {
      // <% and <: are digraphs, so a %: right after < starts nothing.
      yield token('punctuator', at + 2, { word: `<${next}` });
    } else if (char === '\\') {
      yield token('backslash', end);
    } else if (char.charCodeAt(0) > 0x7f) {
      yield token('foreign', end);
    } else {
      yield token('punctuator', end, { word: char });
    }
  }
}

// [line, column] of each offset of the source, whose lines end at \n, \r\n and a lone \r.
function placer(source) {
  const starts = [0];
  for (let at = 0; at < source.length; at += 1) {
    if (source[at] === '\n' || (source[at] === '\r' && source[at + 1] !== '\n')) {
      starts.push(at + 1);
    }
  }
  return (offset) => {
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (starts[middle] <= offset) low = middle;
      else high = middle - 1;
    }
    return [low + 1, offset - starts[low] + 1];
  };
}

const WHY = {
  directive: 'a program may use #include <HEADER> of the standard library, #define, #undef, ' +
    'the conditionals and #error',
  include: 'only the C++ standard library\'s headers may be included, as #include <vector>: ' +
    'not a file of this machine, nor a header written by a macro',
  error: '#error reads the rest of its line as text: a comment or raw string in it must end on ' +
    'that line',
  unended: 'a literal or a raw string that does not end',
  backslash: 'a backslash is taken only in a literal, in a comment and before a line end: ' +
    '\\u and \\U can spell a name out of sight of this check',
  foreign: 'a character beyond ASCII is taken only in a literal or a comment',
  pasting: '## is not taken here: pasting can spell a name that reads a file',
};

export function refusal(source) {
  const place = placer(source);
  const refuse = (offset, text) => {
    const [line, column] = place(offset);
    return { line, column, text };
  };
  if (source.includes('\0')) return refuse(source.indexOf('\0'), 'the source holds a NUL byte');
  const split = spliced(source);
  const at = (index, why) => refuse(split.origin[index], why);
  let first = true; // no token but spaces and comments yet on this line
  let hash = 0; // where the directive being read starts
  // What the directive being read takes next: null outside one, 'name', 'body' for any token,
  // 'error' for bare text, 'open', 'header', 'close' and 'end' along #include <HEADER>.
  let wants = null;
  let last = 0; // where the last token of an #include ends
  for (const token of lexed(source, split)) {
    const { kind, word } = token;
    if (kind === 'newline') {
      if (['open', 'header', 'close'].includes(wants)) return at(hash, WHY.include);
      first = true;
      wants = null;
      continue;
    }
    if (wants === 'error') {
      // Bare text to clang, lexed only where #error lies in a block skipped: either way it ends at
      // the line end, unless a comment or raw string here goes on past it.
      const comment = kind === 'comment' && /[\n\r]/.test(split.text.slice(token.start, token.end));
      if (comment || (kind === 'raw' && token.lineEnd) || kind === 'badraw') {
        return at(hash, WHY.error);
      }
      continue;
    }
    if (kind === 'space' || kind === 'comment') continue;
    if (kind === 'unended' || kind === 'badraw') return at(token.start, WHY.unended);
    if (kind === 'backslash') return at(token.start, WHY.backslash);
    if (kind === 'foreign') return at(token.start, WHY.foreign);
    const start = first;
    first = false;
    if (wants === 'name') {
      if (kind !== 'identifier') return at(hash, `this # starts no directive: ${WHY.directive}`);
      if (!DIRECTIVES.has(word)) return at(hash, `#${word} is not taken here: ${WHY.directive}`);
      wants = { include: 'open', error: 'error' }[word] ?? 'body';
      last = token.end;
      continue;
    }
    if (['open', 'header', 'close', 'end'].includes(wants)) {
      // The header's name as clang reads it in an #include, from < to the first >.
      const next = { open: '<', close: '>' }[wants];
      const adjacent = wants === 'open' || token.start === last;
      if (wants === 'end' || !adjacent ||
        (next ? word !== next : kind !== 'identifier' || !STANDARD_HEADERS.has(word))) {
        return at(hash, WHY.include);
      }
      wants = { open: 'header', header: 'close', close: 'end' }[wants];
      last = token.end;
      continue;
    }
    if (word === '#' && start && wants === null) {
      hash = token.start;
      wants = 'name';
    } else if (word === '##') {
      return at(token.start, WHY.pasting);
    } else if (kind === 'identifier' && NAMES.has(word)) {
      return at(token.start, `${word} is not taken here: it can make the compiler read a file`);
    }
  }
  if (['open', 'header', 'close'].includes(wants)) return at(hash, WHY.include);
  return null;
}
