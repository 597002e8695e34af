// Renders Markdown documents as the page's HTML, at build time, with markdown-it:
//   node web/build/render-docs.mjs NPM_DIR OUT_DIR FILE.md...
// Each FILE.md becomes OUT_DIR/FILE.html. Every heading gets an id made of its text (lower case,
// blanks as hyphens), so that docs/techniques.html#rem-dups opens at rem-dups' section; a link to
// another of the documents given leads to its HTML, and a link to anything else that is not on
// the page is shown as its text alone, so that no link of the page leads nowhere. Pictures keep
// their paths, which the page's folder holds as the project does. In a list that follows a
// paragraph starting "Inputs to try", "Arrays to try" or "Data to try", each item that starts
// with an input in backticks gets a link that opens the page with that input
// (index.html?input=...#PROGRAM, for the program whose section it is in, three folders up, as the
// docs lie in b/ID/docs/ of the page's folder), where it is typed into the terminal and stepped
// through. A picture of techniques/ has, as its alt text, what guide/draw.mjs wrote for it in
// techniques/alt.json from the values it drew it with: a document whose alt text says anything
// else is refused, with the text it must have. In a list that follows a paragraph starting
// "Common mistakes", each item starts with the name of one of the section's program's mistakes in
// bold, as web/mistakes.json names it, and gets a Try it link that opens the page with it
// (index.html?mistake=ID#PROGRAM), compared with the program as written at its first
// difference; a document that names a mistake not there, or leaves one out, is refused.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, dirname, join } from 'node:path';

const [npmDir, outDir, ...files] = process.argv.slice(2);
if (files.length === 0) {
  process.stderr.write('usage: node web/build/render-docs.mjs NPM_DIR OUT_DIR FILE.md...\n');
  process.exit(2);
}
const MarkdownIt = createRequire(join(npmDir, 'package.json'))('markdown-it');
const rendered = new Set(files.map((file) => basename(file)));

function slug(text) {
  return text.trim().toLowerCase().replace(/[^a-z0-9 -]/g, '').replace(/ +/g, '-');
}

const markdown = new MarkdownIt({ html: false, linkify: false, typographer: false });
markdown.core.ruler.push('heading_ids', (state) => {
  for (let i = 0; i < state.tokens.length; i += 1) {
    if (state.tokens[i].type === 'heading_open') {
      state.tokens[i].attrSet('id', slug(state.tokens[i + 1].content));
    }
  }
});
markdown.core.ruler.push('page_links', (state) => {
  for (const block of state.tokens) {
    if (block.type !== 'inline') continue;
    const children = [];
    let dropping = 0;
    for (const token of block.children) {
      if (token.type === 'link_open') {
        const [target, anchor] = token.attrGet('href').split('#');
        if (/^[a-z]+:/.test(target) || target === '') {
          children.push(token);
        } else if (rendered.has(target)) {
          token.attrSet('href', target.replace(/\.md$/, '.html') + (anchor ? '#' + anchor : ''));
          children.push(token);
        } else {
          dropping += 1;
        }
      } else if (token.type === 'link_close' && dropping > 0) {
        dropping -= 1;
      } else {
        children.push(token);
      }
    }
    block.children = children;
  }
});

// The terms that a "Words" section defines, each a list item that starts with the term in bold:
// the item gets the id word-TERM (lower case, blanks as hyphens, only letters, digits, _ and -),
// which the guide's text links to where the term first appears.
markdown.core.ruler.push('word_ids', (state) => {
  let words = false;
  for (let i = 0; i < state.tokens.length; i += 1) {
    const token = state.tokens[i];
    if (token.type === 'heading_open') words = state.tokens[i + 1].content.trim() === 'Words';
    if (!words || token.type !== 'list_item_open') continue;
    const inline = state.tokens[i + 2];
    if (inline?.type !== 'inline') continue;
    const parts = inline.children.filter((child) =>
      !(child.type === 'text' && child.content === ''));
    if (parts[0]?.type !== 'strong_open') continue;
    const term = parts[1].content;
    const slug = term.toLowerCase().replace(/ +/g, '-').replace(/[^a-z0-9_-]/g, '');
    token.attrSet('id', `word-${slug}`);
  }
});

const MISTAKES = JSON.parse(readFileSync(new URL('mistakes.json', import.meta.url), 'utf8'));

// A link to the page with INPUT for PROGRAM, as the three tokens that markdown-it renders; the
// query is another one where given, such as a mistake's.
function tryLink(state, program, input, query = `input=${encodeURIComponent(input)}`) {
  const open = new state.Token('link_open', 'a', 1);
  open.attrSet('href', `../../../index.html?${query}#${program}`);
  open.attrSet('class', 'try');
  const text = new state.Token('text', '', 0);
  text.content = 'Try it';
  const close = new state.Token('link_close', 'a', -1);
  const gap = new state.Token('text', '', 0);
  gap.content = ' ';
  return [gap, open, text, close];
}

markdown.core.ruler.push('inputs_to_try', (state) => {
  let program = '';
  let trying = false;
  let depth = 0;
  for (let i = 0; i < state.tokens.length; i += 1) {
    const token = state.tokens[i];
    if (token.type === 'heading_open' && token.tag === 'h2') {
      program = state.tokens[i + 1].content.trim();
    } else if (token.type === 'inline' && state.tokens[i - 1].type === 'paragraph_open' &&
        depth === 0) {
      trying = /^\*\*(Inputs|Arrays|Data) to try\*\*/.test(token.content);
    } else if (token.type === 'bullet_list_open') {
      depth += 1;
    } else if (token.type === 'bullet_list_close') {
      depth -= 1;
      if (depth === 0) trying = false;
    } else if (trying && token.type === 'inline' && token.children[0]?.type === 'code_inline') {
      token.children.push(...tryLink(state, program, token.children[0].content));
    }
  }
});

markdown.core.ruler.push('mistakes_to_try', (state) => {
  let program = '';
  let listing = false;
  const named = new Map(); // program: the names of its mistakes that the document gives
  for (let i = 0; i < state.tokens.length; i += 1) {
    const token = state.tokens[i];
    if (token.type === 'heading_open' && token.tag === 'h2') {
      program = state.tokens[i + 1].content.trim();
    } else if (token.type === 'inline' && state.tokens[i - 1].type === 'paragraph_open' &&
        state.tokens[i - 2]?.type !== 'list_item_open') {
      listing = /^\*\*Common mistakes\*\*/.test(token.content);
    } else if (listing && token.type === 'inline' &&
        state.tokens[i - 2]?.type === 'list_item_open') {
      const parts = token.children.filter((child) =>
        !(child.type === 'text' && child.content === ''));
      if (parts[0]?.type !== 'strong_open') continue;
      const name = parts[1].content;
      const mistake = (MISTAKES[program] ?? []).find((m) => m.name === name);
      if (!mistake) {
        throw new Error(`${state.env.file}: ${program} has no common mistake "${name}" in ` +
          'web/mistakes.json');
      }
      if (!named.has(program)) named.set(program, new Set());
      named.get(program).add(name);
      token.children.push(...tryLink(state, program, '', `mistake=${mistake.id}`));
    }
  }
  if (named.size === 0) return;
  for (const [program, mistakes] of Object.entries(MISTAKES)) {
    for (const mistake of mistakes) {
      if (!named.get(program)?.has(mistake.name)) {
        throw new Error(`${state.env.file}: ${program}'s section does not name its common ` +
          `mistake "${mistake.name}"`);
      }
    }
  }
});

markdown.core.ruler.push('picture_alts', (state) => {
  for (const token of state.tokens) {
    for (const image of token.type === 'inline' ? token.children : []) {
      const name = /^techniques\/([\w-]+\.svg)$/.exec(image.attrGet('src') ?? '')?.[1];
      if (image.type !== 'image' || !name) continue;
      const alts = JSON.parse(readFileSync(join(state.env.folder, 'techniques', 'alt.json'),
        'utf8'));
      if (image.content !== alts[name]) {
        throw new Error(`${state.env.file}: the alt text of techniques/${name} must be what ` +
          `guide/draw.mjs drew it with:\n${alts[name]}`);
      }
    }
  }
});

for (const file of files) {
  const source = readFileSync(file, 'utf8');
  const title = /^# (.*)$/m.exec(source)?.[1] ?? basename(file, '.md');
  const body = markdown.render(source, { file, folder: dirname(file) });
  writeFileSync(join(outDir, basename(file, '.md') + '.html'), `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${markdown.utils.escapeHtml(title)}</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="../docs.css">
</head>
<body>
<main>
${body}</main>
</body>
</html>
`);
}
