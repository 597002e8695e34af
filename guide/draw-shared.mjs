// The card that every picture but the step-by-step ones is drawn on, its colours, and the
// helpers that run the programs and check what they write against the trace.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { drawEscape, DRAW_COLOURS } = createRequire(import.meta.url)(join(here, '..', 'steps',
  'draw.js'));

const FONT = 'DejaVu Sans, Verdana, Arial, sans-serif';
const MONO = 'DejaVu Sans Mono, Menlo, Consolas, monospace';
export const INK = '#1f2328';
export const MUTED = '#57606a';
export const BLUE = '#0969da';
// The fills of the page's drawer, so that a colour means the same in every picture.
export const {
  kept: GREEN_FILL, passed: RED_FILL, probe: ORANGE_FILL, read: BLUE_FILL, out: GREY_FILL,
} = DRAW_COLOURS;
export const [EVEN_FILL, ODD_FILL] = [BLUE_FILL, ORANGE_FILL];

export function fail(message) {
  process.stderr.write(`draw.mjs: ${message}\n`);
  process.exit(1);
}

const f1 = (x) => x.toFixed(1);
// Words in a list: "a", "a and b", "a, b and c".
export const listed = (words) => (words.length < 2 ? words.join('') :
  `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`);
export const grouped = (n) => n.toLocaleString('en-US');

// An SVG picture on a white card, built from a few primitives.
export class Svg {
  // ALT is what the picture shows, in words, for the page's alt text: set from the same values.
  constructor(width, height, title) {
    Object.assign(this, { width, height, title, parts: [], alt: '' });
  }

  rect(x, y, w, h, fill, stroke = 'none', width = 1.0, rx = 0, dash = null) {
    const dashed = dash ? ` stroke-dasharray="${dash}"` : '';
    this.parts.push(`<rect x="${f1(x)}" y="${f1(y)}" width="${f1(w)}" height="${f1(h)}" ` +
      `rx="${rx}" fill="${fill}" stroke="${stroke}" stroke-width="${width}"${dashed}/>`);
  }

  text(x, y, content, size = 16, anchor = 'start', color = INK, weight = 'normal', mono = false) {
    this.parts.push(`<text x="${f1(x)}" y="${f1(y)}" font-family="${mono ? MONO : FONT}" ` +
      `font-size="${size}" font-weight="${weight}" fill="${color}" text-anchor="${anchor}">` +
      `${drawEscape(String(content))}</text>`);
  }

  line(x1, y1, x2, y2, color = INK, width = 1.5, dash = null, arrow = false) {
    const dashed = dash ? ` stroke-dasharray="${dash}"` : '';
    const head = arrow ? ' marker-end="url(#arrow)"' : '';
    this.parts.push(`<line x1="${f1(x1)}" y1="${f1(y1)}" x2="${f1(x2)}" y2="${f1(y2)}" ` +
      `stroke="${color}" stroke-width="${width}"${dashed}${head}/>`);
  }

  polyline(points, color, width = 2.0) {
    const coordinates = points.map(([x, y]) => `${f1(x)},${f1(y)}`).join(' ');
    this.parts.push(`<polyline points="${coordinates}" fill="none" stroke="${color}" ` +
      `stroke-width="${width}"/>`);
  }

  circle(x, y, r, fill, stroke = INK) {
    this.parts.push(`<circle cx="${f1(x)}" cy="${f1(y)}" r="${r}" fill="${fill}" ` +
      `stroke="${stroke}" stroke-width="1.5"/>`);
  }

  cell(x, y, value, fill, { stroke = MUTED, width = 1.0, w = 52, h = 36, color = INK,
    size = 18 } = {}) {
    this.rect(x, y, w, h, fill, stroke, width, 4);
    this.text(x + w / 2, y + h / 2 + size * 0.35, value, size, 'middle', color, 'normal', true);
  }

  render() {
    const title = drawEscape(this.title);
    return `<svg xmlns="http://www.w3.org/2000/svg" width="${this.width}" ` +
      `height="${this.height}" viewBox="0 0 ${this.width} ${this.height}" role="img" ` +
      `aria-label="${title}">\n<title>${title}</title>\n` +
      '<defs><marker id="arrow" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" ' +
      `markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z" ` +
      `fill="${INK}"/></marker></defs>\n` +
      `<rect x="0.5" y="0.5" width="${this.width - 1}" height="${this.height - 1}" rx="12" ` +
      `fill="#ffffff" stroke="#d0d7de"/>\n${this.parts.join('\n')}\n</svg>\n`;
  }
}

// Colour keys in a row from (x, y); returns the x after the last one.
export function legend(svg, x, y, entries) {
  for (const [fill, stroke, label] of entries) {
    svg.rect(x, y - 14, 18, 18, fill, stroke, stroke !== MUTED ? 1.5 : 1.0, 3);
    svg.text(x + 26, y, label, 15);
    x += 26 + 8.6 * label.length + 26;
  }
  return x;
}

export const numbers = (words) => words.map(Number);

export function run(programs, name, stdin = '') {
  const result = spawnSync(join(programs, name), { input: stdin });
  if (result.status !== 0) fail(`${name} failed with status ${result.status}: ${result.stderr}`);
  return result.stdout;
}

// A constant that a program's source writes into it, found by a pattern with one group.
export function constant(sources, path, pattern) {
  const match = pattern.exec(readFileSync(join(sources, path), 'utf8'));
  if (!match) fail(`no match for ${pattern} in ${path}`);
  return match[1];
}

export function expect(actual, wanted, what) {
  if (JSON.stringify(actual) !== JSON.stringify(wanted)) {
    fail(`${what}: the trace gives ${JSON.stringify(wanted)}, ` +
      `the program ${JSON.stringify(actual)}`);
  }
}
