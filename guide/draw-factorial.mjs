// The pictures of factorial-digits: log10 n! against the digit count, where the fast sum decides
// and where it declines, and two n up close against the sum's error bound.
import {
  BLUE, expect, GREEN_FILL, grouped, INK, listed, MUTED, RED_FILL, run, Svg,
} from './draw-shared.mjs';

export function factorialDigits(records, programs) {
  const counts = records.filter((r) => r[0] === 'n')
    .map((r) => [Number(r[1]), Number(r[3]), Number(r[5])]);
  const decisions = records.filter((r) => r[0] === 'decision').map((r) => ({
    n: Number(r[1]), offset: Number(r[3]), nearest: Number(r[5]), bound: Number(r[7]),
    decided: r[9] === '1', digits: Number(r[11]),
  }));
  const answers = run(programs, 'factorial-digits', '3 1 5 10').toString().split(/\s+/)
    .filter((word) => word !== '');
  const table = Object.fromEntries(counts.map(([n, , digits]) => [n, digits]));
  expect(answers, [String(table[1]), String(table[5]), String(table[10])],
    'factorial-digits output');
  const byN = Object.fromEntries(decisions.map((d) => [d.n, d]));
  return {
    'factorial-digits.svg': logChart(counts),
    'factorial-decision.svg': decisionChart(decisions),
    'factorial-near-tie.svg': nearTieChart([byN[3121515], byN[9242360]]),
  };
}

function logChart(counts) {
  const [left, top, width, height] = [80, 70, 600, 330];
  const topN = counts[counts.length - 1][0];
  const topY = counts[counts.length - 1][2] + 1;
  const svg = new Svg(left + width + 40, top + height + 110,
    'factorial-digits: log10 n! and the digit count');
  svg.text(24, 36, 'log10 n! and the digits of n!: the count is floor(log10 n!) + 1', 20, 'start',
    INK, 'bold');
  const at = (n, y) => [left + width * n / (topN + 1), top + height - height * y / topY];
  for (let tick = 0; tick <= topY; tick += 5) {
    const [, y] = at(0, tick);
    svg.line(left, y, left + width, y, '#d8dee4', 1);
    svg.text(left - 10, y + 5, tick, 14, 'end', MUTED);
  }
  for (let tick = 0; tick <= topN; tick += 5) {
    const [x] = at(tick, 0);
    svg.text(x, top + height + 22, tick, 14, 'middle', MUTED);
  }
  svg.line(left, top + height, left + width, top + height, INK, 1.5);
  svg.line(left, top, left, top + height, INK, 1.5);
  svg.text(left + width / 2, top + height + 46, 'n', 16, 'middle');
  for (const [n, log10, digits] of counts) {
    const [x1, yDigits] = at(n - 0.4, digits);
    const [x2, yFloor] = at(n + 0.4, digits - 1);
    svg.rect(x1, yDigits, x2 - x1, yFloor - yDigits, GREEN_FILL, MUTED, 1.0);
    const [x, y] = at(n, log10);
    svg.circle(x, y, 4, INK, INK);
  }
  const [n, log10, digits] = counts[counts.length - 1];
  const [x, y] = at(n, log10);
  svg.text(x - 12, y - 16, `log10 ${n}! = ${log10.toFixed(2)}, so ${n}! has ${digits} digits`, 15,
    'end');
  const key = top + height + 78;
  svg.circle(32, key - 5, 4, INK, INK);
  svg.text(44, key, 'log10 n!, the sum of log10 2 … log10 n', 15);
  svg.rect(360, key - 14, 18, 18, GREEN_FILL, MUTED, 1.0, 3);
  svg.text(386, key, 'from digits − 1 to digits', 15);
  const [firstN, , firstDigits] = counts[0];
  svg.alt = `log10 n! for n from ${firstN} to ${n} as the program sums it, and the digit count, ` +
    `one more than its floor, rising in steps from ${firstDigits} at n = ${firstN} to ${digits} ` +
    `at n = ${n}, where log10 ${n}! = ${log10.toFixed(2)}.`;
  return svg;
}

function cross(svg, x, y, color = '#cf222e') {
  svg.line(x - 6, y - 6, x + 6, y + 6, color, 3);
  svg.line(x - 6, y + 6, x + 6, y - 6, color, 3);
}

function decisionChart(decisions) {
  const [left, top, width, height] = [96, 84, 560, 330];
  const [loX, hiX, loY, hiY] = [1, 8, -12, 0];
  const svg = new Svg(800, top + height + 120,
    'factorial-digits: when the fast sum decides and when it declines');
  svg.text(24, 36, 'When the fast sum decides, and when it declines', 20, 'start', INK, 'bold');
  const at = (n, distance) => [left + width * (Math.log10(n) - loX) / (hiX - loX),
    top + height * (hiY - Math.log10(distance)) / (hiY - loY)];
  for (let power = loY; power <= hiY; power += 2) {
    const y = top + height * (hiY - power) / (hiY - loY);
    svg.line(left, y, left + width, y, '#d8dee4', 1);
    svg.text(left - 10, y + 5, `1e${power}`, 14, 'end', MUTED);
  }
  for (let power = loX; power <= hiX; power += 1) {
    const x = left + width * (power - loX) / (hiX - loX);
    svg.text(x, top + height + 22, `1e${power}`, 14, 'middle', MUTED);
  }
  svg.line(left, top + height, left + width, top + height, INK, 1.5);
  svg.line(left, top, left, top + height, INK, 1.5);
  svg.text(left + width / 2, top + height + 46, 'n (log scale)', 16, 'middle');
  svg.text(24, top - 18, 'distance of the sum from the nearest whole number (log scale)', 15,
    'start', MUTED);
  const bounds = decisions.map((d) => [d.n, d.bound]).sort((a, b) => a[0] - b[0]);
  svg.polyline(bounds.map(([n, bound]) => at(n, bound)), '#cf222e', 2.5);
  const [lastN, lastBound] = bounds[bounds.length - 1];
  const [boundX, boundY] = at(lastN, lastBound);
  svg.text(boundX + 10, boundY + 5, 'error bound', 15, 'start', '#cf222e');
  const declined = decisions.filter((d) => !d.decided).sort((a, b) => a.n - b.n);
  for (const d of decisions) {
    const [x, y] = at(d.n, Math.abs(d.offset));
    if (d.decided) svg.circle(x, y, 6, GREEN_FILL, '#1a7f37');
    else cross(svg, x, y);
  }
  // The declined n lie too close together to tell apart here: an inset shows them on a linear
  // scale of n, each with its label, with the bound at the same n.
  if (declined.length > 0) {
    const ns = declined.map((d) => d.n);
    const distances = declined.map((d) => Math.abs(d.offset));
    const near = bounds.filter(([n]) => ns[0] <= n && n <= ns[ns.length - 1]);
    const span = ns[ns.length - 1] - ns[0];
    const [nLo, nHi] = [ns[0] - span * 0.15, ns[ns.length - 1] + span * 0.15];
    const dLo = Math.log10(Math.min(...distances)) - 0.25;
    const dHi = Math.log10(Math.max(...near.map(([, bound]) => bound))) + 0.25;
    const [boxX, boxY, boxW, boxH] = [150, 150, 330, 130];
    const inset = (n, distance) => [boxX + 20 + (boxW - 40) * (n - nLo) / (nHi - nLo),
      boxY + 20 + (boxH - 56) * (dHi - Math.log10(distance)) / (dHi - dLo)];
    const [cornerX, cornerY] = at(ns[0], Math.max(...distances));
    const [endX] = at(ns[ns.length - 1], Math.max(...distances));
    svg.rect(cornerX - 10, cornerY - 10, endX - cornerX + 20, 26, 'none', MUTED, 1, 4, '4 3');
    svg.line(cornerX - 10, cornerY - 10, boxX + boxW, boxY + boxH, MUTED, 1, '4 3');
    svg.rect(boxX, boxY, boxW, boxH, '#ffffff', MUTED, 1, 6);
    svg.text(boxX + 10, boxY + 16, 'the declined n, on a linear scale of n', 13, 'start', MUTED);
    svg.polyline(near.map(([n, bound]) => inset(n, bound)), '#cf222e', 2);
    const [insetX, insetY] = inset(...near[near.length - 1]);
    svg.text(insetX + 6, insetY + 4, 'bound', 13, 'start', '#cf222e');
    ns.forEach((n, i) => {
      const [x, y] = inset(n, distances[i]);
      cross(svg, x, y);
      svg.text(x, boxY + boxH - 22 + 14 * (i % 2), grouped(n), 13, 'middle', '#cf222e');
    });
  }
  const y = top + height + 80;
  svg.circle(32, y - 5, 6, GREEN_FILL, '#1a7f37');
  svg.text(46, y, 'decided: its floor is certain', 15);
  cross(svg, 306, y - 5);
  svg.text(322, y, `declined (${declined.length} of the ${decisions.length} n shown): the ` +
    'Stirling fallback decides', 15);
  svg.alt = `For ${decisions.length} n from ${grouped(bounds[0][0])} to ${grouped(lastN)}, the ` +
    'distance of the sum of log10 2 … log10 n from the nearest whole number, against its error ' +
    `bound, on log scales: ${decisions.length - declined.length} lie outside the bound, where ` +
    `the sum decides, and ${declined.length}, n = ${listed(declined.map((d) => grouped(d.n)))}, ` +
    'inside it, where the sum declines and ' +
    'the Stirling fallback decides.';
  return svg;
}

// A number as Python's "{:.1e}" writes it: 7.1e-08.
function exponent(x, sign = false) {
  const [digits, power] = x.toExponential(1).split('e');
  const p = Number(power);
  const shown = `${digits}e${p < 0 ? '-' : '+'}${String(Math.abs(p)).padStart(2, '0')}`;
  return sign && x >= 0 ? `+${shown}` : shown;
}

function nearTieChart(pair) {
  const [left, width] = [60, 680];
  const svg = new Svg(800, 100 + 175 * pair.length,
    'factorial-digits: what too close to a whole number means');
  svg.text(24, 36, 'Too close to a whole number: the sum against its error bound', 20, 'start',
    INK, 'bold');
  svg.text(24, 62, 'Each line is centred on the whole number nearest to the sum of log10 2 … ' +
    'log10 n.', 15, 'start', MUTED);
  pair.forEach((d, row) => {
    const top = 110 + 175 * row;
    const reach = 1.5 * Math.max(Math.abs(d.offset), d.bound);
    const at = (offset) => left + width * (offset + reach) / (2 * reach);
    const axis = top + 50;
    svg.text(24, top, `n = ${grouped(d.n)}`, 17, 'start', INK, 'bold');
    const [bandLeft, bandRight] = [at(-d.bound), at(d.bound)];
    svg.rect(bandLeft, axis - 16, bandRight - bandLeft, 32, RED_FILL, '#cf222e', 1.0);
    svg.line(left, axis, left + width, axis, INK, 1.5);
    svg.line(at(0), axis - 22, at(0), axis + 22, INK, 2);
    svg.text(at(0), axis + 40, grouped(d.nearest), 14, 'middle');
    svg.text(bandRight + 4, axis - 22, `± bound ${exponent(d.bound)}`, 14, 'start', '#cf222e');
    const x = at(d.offset);
    svg.circle(x, axis, 7, BLUE, BLUE);
    svg.text(x, axis - 24, `the sum, ${exponent(d.offset, true)} off`, 14, 'middle', BLUE);
    const verdict = d.decided ?
      ['Outside the bound: the true log10 n! is on the same side of the whole number,',
        `so its floor is ${grouped(d.nearest - (d.offset < 0 ? 1 : 0))} and ${grouped(d.n)}! ` +
        `has ${grouped(d.digits)} digits.`] :
      ['Inside the bound: the true log10 n! may lie on either side, so the sum declines,',
        `and the Stirling fallback decides: ${grouped(d.n)}! has ${grouped(d.digits)} digits.`];
    svg.text(24, axis + 70, verdict[0], 15);
    svg.text(24, axis + 92, verdict[1], 15);
  });
  svg.alt = `Two n up close, each centred on the whole number nearest to its sum: ${pair
    .map((d) => `for n = ${grouped(d.n)} the sum is ${exponent(d.offset, true)} off ` +
      `${grouped(d.nearest)}, ${d.decided ? 'outside' : 'inside'} its bound of ` +
      `${exponent(d.bound)}, so ${d.decided ? 'the sum decides' : 'the sum declines and the ' +
        'Stirling fallback decides'}: ${grouped(d.digits)} digits`).join('; ')}.`;
  return svg;
}
