// The programs' sources as the page shows them, coloured as C++ at build time with highlight.js:
//   node web/build/highlight-sources.mjs NPM_DIR OUT_DIR FILE.cpp...
// Each FILE.cpp becomes OUT_DIR/FILE.cpp.html, a fragment of <span> elements whose text is the
// source, byte for byte; the page puts it in its source pane and colours it with style.css.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, join } from 'node:path';

const [npmDir, outDir, ...files] = process.argv.slice(2);
if (files.length === 0) {
  process.stderr.write('usage: node web/build/highlight-sources.mjs NPM_DIR OUT_DIR FILE.cpp...\n');
  process.exit(2);
}
const load = createRequire(join(npmDir, 'package.json'));
const hljs = load('highlight.js/lib/core');
hljs.registerLanguage('cpp', load('highlight.js/lib/languages/cpp'));

for (const file of files) {
  const { value } = hljs.highlight(readFileSync(file, 'utf8'), { language: 'cpp' });
  writeFileSync(join(outDir, basename(file) + '.html'), value);
}
