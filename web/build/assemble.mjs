// The build room (web/build/): what runs once when the page is built, from web/CMakeLists.txt:
// the editor's bundle (editor-entry.mjs), the sources coloured (highlight-sources.mjs), the guide
// as HTML (render-docs.mjs), the common mistakes' copies (mistakes.mjs, mistakes.json), and last
// this assembler. They import node's modules and the npm packages of the build; none of them is
// served, only what they write, and mistakes.json, which the page reads as data.
//
// Puts a page assembled aside in place whole, as one build that never mixes with another:
//   node web/build/assemble.mjs STAGING PAGE_DIR
// STAGING holds the page as its files refer to each other (index.html, app.js, the programs,
// sources/, docs/, ...). Its files go, unchanged, into PAGE_DIR/b/ID/, where ID is made from
// their contents, so that one name always means the same bytes. Then PAGE_DIR/index.html, which
// names ID and refers to the build's files in b/ID/, PAGE_DIR/build.json ({ "id": ID }), which
// an open page reads to find out whether a newer build is there, and PAGE_DIR/isolate.js, the
// service worker, each replace the old one by a rename, so that a request sees the old build or
// the new one, never a part of either. The build before stays, for pages still open on it;
// older ones go.
import { createHash } from 'node:crypto';
import {
  existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync,
} from 'node:fs';
import { join, relative, sep } from 'node:path';

const [staging, pageDir] = process.argv.slice(2);
if (!staging || !pageDir || process.argv.length > 4) {
  process.stderr.write('usage: node web/build/assemble.mjs STAGING PAGE_DIR\n');
  process.exit(2);
}

function filesUnder(folder) {
  const files = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...filesUnder(path));
    else files.push(path);
  }
  return files;
}

// The id: a hash of every file's path and bytes, in an order that does not depend on the
// file system.
const hash = createHash('sha256');
const names = filesUnder(staging).map((file) => relative(staging, file).split(sep).join('/'));
for (const file of names.sort()) {
  hash.update(file + '\0');
  hash.update(readFileSync(join(staging, file)));
  hash.update('\0');
}
const id = hash.digest('hex').slice(0, 16);

// Written beside the file it replaces, then renamed over it: a rename is whole.
function replace(path, text) {
  const aside = `${path}.${process.pid}.new`;
  writeFileSync(aside, text);
  renameSync(aside, path);
}

function readId() {
  try {
    return JSON.parse(readFileSync(join(pageDir, 'build.json'), 'utf8')).id;
  } catch {
    return null;
  }
}

// A page folder of the flat layout from before is cleared once.
if (existsSync(pageDir) && !existsSync(join(pageDir, 'b'))) {
  rmSync(pageDir, { recursive: true, force: true });
}
mkdirSync(join(pageDir, 'b'), { recursive: true });
const before = readId();
const home = join(pageDir, 'b', id);
if (existsSync(home)) {
  rmSync(staging, { recursive: true, force: true });
} else {
  renameSync(staging, home);
}

// The page's own references (href="..." and src="..." that are neither anchors, nor absolute,
// nor of a scheme such as data:) lead into the build's folder; the build's id goes into a meta
// element that host.js reads.
const index = readFileSync(join(home, 'index.html'), 'utf8')
  .replace(/\b(href|src)="(?![#/]|[a-z]+:)([^"]*)"/g,
    (_, name, target) => `${name}="b/${id}/${target}"`)
  .replace('<meta charset="utf-8">', `<meta charset="utf-8">\n<meta name="build" content="${id}">`);
// build.json last, so that a page that finds the new id there and loads again gets the new page.
replace(join(pageDir, 'isolate.js'), readFileSync(join(home, 'isolate.js')));
replace(join(pageDir, 'index.html'), index);
replace(join(pageDir, 'build.json'), JSON.stringify({ id }) + '\n');

for (const other of readdirSync(join(pageDir, 'b'))) {
  if (other !== id && other !== before) {
    rmSync(join(pageDir, 'b', other), { recursive: true, force: true });
  }
}
console.log(`page build ${id} in ${pageDir}`);
