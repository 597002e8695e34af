// The pictures that sum up a run of an array program from guide-trace's states: left-rotate
// called count times in a row, and max-even-odd's runs of alternating parity.
import {
  BLUE, EVEN_FILL, expect, GREEN_FILL, GREY_FILL, INK, MUTED, numbers, ODD_FILL, ORANGE_FILL, run,
  Svg,
} from './draw-shared.mjs';

// ---- left-rotate called count times ----------------------------------------------------------

export function leftRotateTurns(records, programs) {
  const values = numbers(records[0].slice(1));
  const turns = records.slice(1).filter((r) => r[0] === 'turn')
    .map((r) => [Number(r[1]), numbers(r.slice(3))]);
  const printed = run(programs, 'left-rotate').toString();
  expect(printed, turns[0][1].map((v) => `${v} `).join(''), 'left-rotate output');
  const first = values[0];
  const [left, top, pitch, row] = [150, 88, 58, 48];
  const svg = new Svg(800, top + row * (turns.length + 1) + 60,
    'left-rotate: rotating count times restores the first order');
  svg.text(24, 36, `left-rotate, called ${turns.length} times in a row on all ${values.length} ` +
    'cells', 20, 'start', INK, 'bold');
  values.forEach((_, i) => svg.text(left + pitch * i + 26, top - 12, i, 14, 'middle', MUTED));
  [[0, values], ...turns].forEach(([turn, array], r) => {
    const y = top + row * r;
    svg.text(24, y + 24, turn === 0 ? 'start' : `call ${turn}`, 16);
    array.forEach((value, p) => svg.cell(left + pitch * p, y, value,
      value === first ? ORANGE_FILL : GREY_FILL));
  });
  const same = JSON.stringify(turns[turns.length - 1][1]) === JSON.stringify(values);
  const y = top + row * (turns.length + 1) + 26;
  svg.text(24, y, `${first} goes to the end, then moves one place left per call; after ` +
    `${turns.length} calls the order is ${same ? 'the first one again' : 'new'}.`, 15);
  svg.alt = `leftRotateby1 called ${turns.length} times in a row on ${values.join(' ')}, one row ` +
    `per call: after each, ${first} is at position ` +
    `${turns.map(([, array]) => array.indexOf(first)).join(', then ')}; after ${turns.length} ` +
    `calls the order is ${same ? 'the first one again' : 'new'}.`;
  return { 'left-rotate-turns.svg': svg };
}

// ---- max-even-odd's runs ---------------------------------------------------------------------

export function maxEvenOdd(records, programs) {
  const values = numbers(records[0].slice(1));
  const steps = records.slice(1).map((r) => [Number(r[1]), Number(r[3]), Number(r[5])]);
  const best = steps[steps.length - 1][2];
  expect(run(programs, 'max-even-odd').toString(), String(best), 'max-even-odd output');
  const currents = steps.map(([, current]) => current);
  // Each run ends where the next position starts again at 1.
  const runs = [];
  currents.forEach((current, i) => {
    if (i + 1 === currents.length || currents[i + 1] === 1) runs.push([i - current + 1, i]);
  });
  const [left, top, pitch, w] = [120, 92, 70, 58];
  const svg = new Svg(720, 440, 'max-even-odd: the runs of alternating parity');
  svg.text(24, 36, 'max-even-odd on 5 10 20 6 3 8: runs of alternating parity', 20, 'start', INK,
    'bold');
  values.forEach((value, i) => {
    const x = left + pitch * i;
    svg.text(x + w / 2, top - 12, i, 14, 'middle', MUTED);
    const even = value % 2 === 0;
    svg.cell(x, top, value, even ? EVEN_FILL : ODD_FILL, { w });
    svg.text(x + w / 2, top + 56, even ? 'even' : 'odd', 15, 'middle', MUTED);
  });
  let y = top + 84;
  for (const [start, stop] of runs) {
    const x1 = left + pitch * start + 4;
    const x2 = left + pitch * stop + w - 4;
    const longest = stop - start + 1 === best;
    const color = longest ? BLUE : MUTED;
    svg.line(x1, y, x2, y, color, longest ? 4 : 2);
    svg.line(x1, y - 8, x1, y + 1, color, 2);
    svg.line(x2, y - 8, x2, y + 1, color, 2);
    svg.text((x1 + x2) / 2, y + 24, `run of ${stop - start + 1}`, 15, 'middle', color,
      longest ? 'bold' : 'normal');
  }
  y = top + 150;
  svg.text(24, y + 24, 'current', 16);
  svg.text(24, y + 72, 'best', 16);
  for (const [i, current, bestSoFar] of steps) {
    const x = left + pitch * i;
    svg.cell(x, y, current, current > 1 ? GREEN_FILL : GREY_FILL, { w });
    svg.cell(x, y + 48, bestSoFar, '#ffffff', { w });
  }
  y += 128;
  svg.text(24, y, 'current: the run that ends at this position; it grows by one while the ' +
    'parity', 15);
  svg.text(24, y + 22, 'alternates and starts again at 1 where two neighbours match.', 15);
  svg.text(24, y + 50, 'best: the longest run so far, which a break does not lower. ' +
    `Result: ${best}.`, 15);
  const [from, to] = runs.find(([start, stop]) => stop - start + 1 === best);
  svg.alt = `max-even-odd on ${values.join(' ')}: the parities, ` +
    `${values.map((value) => (value % 2 === 0 ? 'even' : 'odd')).join(' ')}, and the runs of ` +
    `alternating parity, of ${runs.map(([start, stop]) => stop - start + 1).join(', ')}; the ` +
    `longest, ${values.slice(from, to + 1).join(' ')}, has length ${best}. At each position, ` +
    `current is ${currents.join(' ')} and best ${steps.map(([, , bestSoFar]) => bestSoFar)
      .join(' ')}.`;
  return { 'max-even-odd.svg': svg };
}
