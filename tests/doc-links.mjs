// The links of README.md and of docs/*.md: every relative link must name a file or folder that
// exists, and every #anchor one that the target markdown file makes, so that moving a section or
// a file cannot leave a reader at a dead end. Prints one line per broken link, FILE:LINE: LINK,
// and exits with status 1 if there is any.
//   node tests/doc-links.mjs
// Anchors are GitHub's heading ids, since that is where the files are read as they are; the
// items of a "Words" section count too, as web/build/render-docs.mjs gives them ids in the page,
// which is where the guide's links to them are followed.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

// The text with fenced code blocks blanked, line for line, so that line numbers stay true.
function withoutFences(text) {
  const lines = text.split('\n');
  let fence = null;
  return lines.map((line) => {
    const mark = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (fence === null) {
      if (mark && !(mark[1][0] === '`' && line.slice(mark[0].length).includes('`'))) {
        fence = mark[1];
        return '';
      }
      return line;
    }
    if (mark && mark[1][0] === fence[0] && mark[1].length >= fence.length &&
        line.slice(mark[0].length).trim() === '') {
      fence = null;
    }
    return '';
  });
}

// A block of lines with its code spans blanked: a run of backticks opens a span that the next
// run of the same length closes, even on a later line of the block, and a run that no such run
// follows is only text.
function withoutCodeSpans(block) {
  const chars = [...block];
  let i = 0;
  while (i < chars.length) {
    if (chars[i] === '\\') {
      i += 2;
      continue;
    }
    if (chars[i] !== '`') {
      i += 1;
      continue;
    }
    let length = 0;
    while (chars[i + length] === '`') length += 1;
    let close = -1;
    for (let j = i + length; j < chars.length;) {
      if (chars[j] !== '`') {
        j += 1;
        continue;
      }
      let run = 0;
      while (chars[j + run] === '`') run += 1;
      if (run === length) {
        close = j;
        break;
      }
      j += run;
    }
    if (close === -1) {
      i += length;
      continue;
    }
    for (let j = i; j < close + length; j += 1) {
      if (chars[j] !== '\n') chars[j] = ' ';
    }
    i = close + length;
  }
  return chars.join('');
}

// The destination that starts at `at` in `text` (after the opening parenthesis or the label's
// colon): <...>, or up to a blank or the parenthesis that closes the link, nested ones counted.
function destination(text, at) {
  let i = at;
  while (text[i] === ' ' || text[i] === '\t' || text[i] === '\n') i += 1;
  if (text[i] === '<') {
    const end = text.indexOf('>', i);
    return end === -1 ? null : text.slice(i + 1, end);
  }
  let depth = 0;
  let target = '';
  for (; i < text.length; i += 1) {
    const c = text[i];
    if (c === '\\' && i + 1 < text.length) {
      target += text[i + 1];
      i += 1;
    } else if (c === ' ' || c === '\t' || c === '\n') {
      break;
    } else if (c === '(') {
      depth += 1;
      target += c;
    } else if (c === ')') {
      if (depth === 0) break;
      depth -= 1;
      target += c;
    } else {
      target += c;
    }
  }
  return target;
}

// Every link of a markdown text, inline ones, pictures and reference definitions, with its line.
function links(text) {
  const lines = withoutFences(text);
  const found = [];
  let start = 0;
  while (start < lines.length) {
    if (lines[start].trim() === '') {
      start += 1;
      continue;
    }
    let end = start;
    while (end < lines.length && lines[end].trim() !== '') end += 1;
    const block = withoutCodeSpans(lines.slice(start, end).join('\n'));
    const lineAt = (offset) => start + 1 + (block.slice(0, offset).match(/\n/g) ?? []).length;
    for (const match of block.matchAll(/\]\(/g)) {
      if (block[match.index - 1] === '\\') continue;
      const target = destination(block, match.index + 2);
      if (target !== null) found.push({ line: lineAt(match.index), target });
    }
    for (const match of block.matchAll(/^ {0,3}\[[^\]\n]+\]:/gm)) {
      const target = destination(block, match.index + match[0].length);
      if (target !== null) found.push({ line: lineAt(match.index), target });
    }
    start = end;
  }
  return found;
}

// A heading's id as GitHub makes it: the text as shown, lower case, every character but letters,
// digits, _, hyphens and blanks dropped, and each blank a hyphen.
function githubSlug(heading) {
  const shown = heading
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/<[^>]*>/g, '')
    .replace(/[`*]/g, '');
  return shown.trim().toLowerCase().replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, '').replace(/ /g, '-');
}

// The page's id of a "Words" item, as web/build/render-docs.mjs makes it from the bold term.
function wordSlug(term) {
  const shown = term.replace(/`/g, '');
  return 'word-' + shown.toLowerCase().replace(/ +/g, '-').replace(/[^a-z0-9_-]/g, '');
}

// The anchors of a markdown text: its headings' ids, a repeated one with -1, -2 and so on, and
// the ids of its "Words" items.
function anchors(text) {
  const ids = new Set();
  const seen = new Map();
  let words = false;
  for (const line of withoutFences(text)) {
    const heading = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/.exec(line);
    if (heading) {
      const title = heading[2] ?? '';
      words = title.trim() === 'Words';
      const base = githubSlug(title);
      const count = seen.get(base) ?? 0;
      seen.set(base, count + 1);
      ids.add(count === 0 ? base : `${base}-${count}`);
      continue;
    }
    const term = words && /^[-*+] \*\*(.+?)\*\*/.exec(line);
    if (term) ids.add(wordSlug(term[1]));
  }
  return ids;
}

const files = ['README.md', ...readdirSync(join(root, 'docs'))
  .filter((name) => name.endsWith('.md')).sort().map((name) => join('docs', name))];
const anchorsOf = new Map();
function anchorsOfFile(path) {
  if (!anchorsOf.has(path)) anchorsOf.set(path, anchors(readFileSync(path, 'utf8')));
  return anchorsOf.get(path);
}

// Whether a relative link from the file at `from` leads to a file or folder, and, with an
// #anchor into markdown, to one of its anchors; a pure #anchor names one of the file's own.
function resolves(from, target) {
  if (target === '') return false;
  const hash = target.indexOf('#');
  const name = (hash === -1 ? target : target.slice(0, hash)).replace(/\?.*$/, '');
  let path;
  let anchor = null;
  try {
    const decoded = decodeURIComponent(name);
    path = name === '' ? from
      : decoded.startsWith('/') ? join(root, decoded) : resolve(dirname(from), decoded);
    if (hash !== -1) anchor = decodeURIComponent(target.slice(hash + 1));
  } catch {
    return false;
  }
  if (!existsSync(path)) return false;
  if (anchor === null || !path.endsWith('.md')) return true;
  return statSync(path).isFile() && anchorsOfFile(path).has(anchor);
}

let broken = 0;
for (const file of files) {
  const path = join(root, file);
  for (const { line, target } of links(readFileSync(path, 'utf8'))) {
    if (/^[a-z][a-z0-9+.-]*:/i.test(target)) continue;
    if (!resolves(path, target)) {
      console.error(`${file}:${line}: ${target}`);
      broken += 1;
    }
  }
}
process.exit(broken > 0 ? 1 : 0);
