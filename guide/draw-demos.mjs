// The pictures of the programs in demos/: vector-grid's growable rows, name-echo's line and its
// pieces, and string-walk's walk from begin to end.
import {
  BLUE, BLUE_FILL, constant, expect, GREEN_FILL, GREY_FILL, grouped, INK, listed, MUTED, RED_FILL,
  run, Svg,
} from './draw-shared.mjs';

export function vectorGrid(programs, sources) {
  const source = 'demos/vector_grid.cpp';
  const rows = Number(constant(sources, source, /const int rowCount = (\d+);/));
  const columns = Number(constant(sources, source, /const int columnCount = (\d+);/));
  const printed = run(programs, 'vector-grid').toString();
  const values = printed.split(/\s+/).filter((word) => word !== '');
  expect(values.length, rows * columns, 'vector-grid values');
  const svg = new Svg(740, 76 + 60 * rows + 70, 'vector-grid: three growable rows');
  svg.text(24, 36, `vector-grid: ${rows} rows, each grown by push_back to ${columns} values`, 20,
    'start', INK, 'bold');
  const top = 76;
  for (let r = 0; r < rows; r += 1) {
    const y = top + 60 * r;
    svg.text(24, y + 24, `rows[${r}]`, 16, 'start', INK, 'normal', true);
    for (let c = 0; c < columns; c += 1) {
      const x = 130 + 64 * c;
      svg.cell(x, y, values[r * columns + c], GREEN_FILL, { w: 56 });
      svg.text(x + 50, y - 4, r * columns + c + 1, 12, 'end', MUTED);
    }
    svg.text(130 + 64 * columns + 16, y + 24, `size ${columns}, appended one at a time`, 15,
      'start', MUTED);
  }
  const y = top + 60 * rows + 20;
  svg.text(24, y, 'The small numbers give the order of the push_back calls; printing reads', 15);
  svg.text(24, y + 22, `row by row, by position: '${printed}'`, 15);
  const held = [...new Set(values)];
  svg.alt = `The ${rows} growable rows after filling, ${columns} values each, ` +
    `${held.length === 1 ? `all ${held[0]}` : `holding ${listed(held)}`}, with the order of the ` +
    `${rows * columns} push_back calls; printed row by row: ${printed.trim()}.`;
  return { 'vector-grid.svg': svg };
}

export function nameEcho(programs, sources) {
  const source = 'demos/name_echo.cpp';
  const piece = Number(constant(sources, source, /constexpr std::streamsize pieceSize = (\d+);/));
  const line = 'Ada Lovelace';
  const [prompt, echo] = ['Enter your name', 'Enter your name is '];
  expect(run(programs, 'name-echo', `${line}\nignored`).toString(), prompt + echo + line,
    'name-echo output');
  // A long line, echoed whole: it goes through the program in pieces of the source's size.
  const longSize = 2 * piece + Math.floor(piece / 2);
  const longLine = Array.from({ length: longSize }, (_, i) => String.fromCharCode(97 + i % 26))
    .join('');
  expect(run(programs, 'name-echo', `${longLine}\n`).toString(), prompt + echo + longLine,
    'name-echo on a long line');
  const svg = new Svg(780, 400, 'name-echo: the line and its pieces');
  svg.text(24, 36, 'name-echo: one line in, the prompt and the echo out', 20, 'start', INK, 'bold');
  svg.text(24, 74, 'input', 16);
  let x = 110;
  for (const character of `${line}\n`) {
    const shown = character === '\n' ? '⏎' : character === ' ' ? '␣' : character;
    svg.cell(x, 52, shown, character === '\n' ? RED_FILL : GREEN_FILL, { w: 34, h: 34 });
    x += 38;
  }
  svg.text(x + 6, 74, 'then: ignored', 15, 'start', MUTED);
  svg.text(110, 108, 'the newline ends the line; it is read but not echoed', 14, 'start', MUTED);
  svg.text(24, 156, 'output', 16);
  x = 110;
  for (const [text, fill] of [[prompt, GREY_FILL], [echo, BLUE_FILL], [line, GREEN_FILL]]) {
    const w = 9.2 * text.length + 16;
    svg.rect(x, 134, w, 34, fill, MUTED, 1.0, 4);
    svg.text(x + 8, 157, text.replaceAll(' ', '␣'), 15, 'start', INK, 'normal', true);
    x += w + 4;
  }
  svg.text(110, 190, 'prompt, flushed before the read · fixed text · the name, byte for byte; ' +
    'no newline', 14, 'start', MUTED);
  svg.text(24, 244, `A line of ${grouped(longSize)} bytes goes through in pieces of ` +
    `${grouped(piece)}:`, 16);
  x = 24;
  const scale = 720 / longSize;
  for (let offset = 0; offset < longSize; offset += piece) {
    const size = Math.min(piece, longSize - offset);
    const w = size * scale;
    svg.rect(x, 262, w - 3, 40, Math.floor(offset / piece) % 2 === 0 ? GREEN_FILL : BLUE_FILL,
      MUTED, 1.0, 4);
    svg.text(x + w / 2, 288, `${grouped(size)} bytes`, 15, 'middle');
    x += w;
  }
  svg.text(24, 334, 'Each piece is echoed before the next is read, so memory stays the same ' +
    'for a line', 15);
  svg.text(24, 356, 'of any length. Checked here: the program echoed this line whole.', 15);
  const pieces = Math.ceil(longSize / piece);
  svg.alt = `The input line ${line} and what name-echo writes: the prompt, "${prompt}", the ` +
    `fixed text, "${echo}", and the name, with no newline; a line of ${grouped(longSize)} ` +
    `bytes goes through in ${pieces} pieces of at most ${grouped(piece)}, each echoed before ` +
    'the next is read.';
  return { 'name-echo.svg': svg };
}

export function stringWalk(programs, sources) {
  const text = constant(sources, 'demos/string_walk.cpp', /const std::string text = "([^"]*)";/);
  const printed = run(programs, 'string-walk').toString();
  expect(printed, text, 'string-walk output');
  const pitch = 48;
  const svg = new Svg(60 + pitch * (text.length + 1) + 30, 300,
    'string-walk: the walk from begin to end');
  svg.text(24, 36, 'string-walk: one step per character, from begin to end', 20, 'start', INK,
    'bold');
  const top = 100;
  [...text].forEach((character, i) => {
    const x = 60 + pitch * i;
    svg.cell(x, top, character, GREEN_FILL, { w: 42 });
    svg.text(x + 21, top - 12, i, 13, 'middle', MUTED);
    svg.line(x + 21, top + 72, x + 21, top + 42, BLUE, 2, null, true);
    svg.text(x + 21, top + 92, i + 1, 13, 'middle', MUTED);
  });
  const xEnd = 60 + pitch * text.length;
  svg.rect(xEnd, top, 42, 36, '#ffffff', MUTED, 1.0, 4, '4 3');
  svg.text(xEnd + 21, top + 26, 'end', 14, 'middle', INK, 'bold');
  svg.line(xEnd + 21, top + 72, xEnd + 21, top + 42, MUTED, 2, '4 3', true);
  svg.text(xEnd + 21, top + 92, 'stop', 13, 'middle', MUTED);
  svg.text(60 + 21, top + 116, 'begin', 14, 'middle', INK, 'bold');
  svg.text(24, top + 150, 'Each step writes the character at the position as one char, then ' +
    'moves one place;', 15);
  svg.text(24, top + 172, 'the walk stops when the position reaches end, after ' +
    `${text.length} steps. Written: ${printed}`, 15);
  svg.alt = `The walk over ${text}: ${text.length} steps, one per character, from begin to the ` +
    `stop where the iterator reaches end; written: ${printed}.`;
  return { 'string-walk.svg': svg };
}
