// Each program's common mistakes (mistakes.json): each one small change to the program's source,
// a text to replace, found exactly once, and what replaces it.
//   node mistakes.mjs PROGRAM SOURCE OUT_DIR writes OUT_DIR/ID.cpp for each of PROGRAM's mistakes.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const MISTAKES = JSON.parse(readFileSync(new URL('mistakes.json', import.meta.url), 'utf8'));

// SOURCE with MISTAKE made in it; a text to replace that is not there exactly once is an error.
export function withMistake(source, mistake) {
  let text = source;
  for (const [old, replacement] of mistake.replace) {
    const parts = text.split(old);
    if (parts.length !== 2) {
      throw new Error(`mistake ${mistake.id}: ${JSON.stringify(old)} is found ` +
        `${parts.length - 1} times, not once`);
    }
    text = parts.join(replacement);
  }
  return text;
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) {
  const [program, sourcePath, outDir] = process.argv.slice(2);
  const source = readFileSync(sourcePath, 'utf8');
  mkdirSync(outDir, { recursive: true });
  try {
    for (const mistake of MISTAKES[program] ?? []) {
      writeFileSync(join(outDir, `${mistake.id}.cpp`), withMistake(source, mistake));
    }
  } catch (error) {
    console.error(`mistakes.mjs: ${program}: ${error.message}`);
    process.exit(1);
  }
}
