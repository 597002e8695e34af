#!/usr/bin/env python3
"""Draws the technique guide's pictures as SVG.

    draw.py --trace TRACE --programs DIR --sources DIR --out DIR
    draw.py --compare DRAWN COMMITTED

The first form reads the states that guide-trace wrote (TRACE), runs the built programs in DIR
where a picture shows what a program writes, reads the few constants that such a picture needs
from the program sources, and writes one SVG per picture into --out. Nothing a picture shows is
typed in here: every value comes from a run. The second form compares every drawn picture with
its committed copy, names each one that differs, is missing or is extra, and fails if any does.

Each picture is dark on a white card, so that it reads the same on a light and a dark page.
"""

import argparse
import math
import os
import re
import subprocess
import sys
from xml.sax.saxutils import escape

FONT = "DejaVu Sans, Verdana, Arial, sans-serif"
MONO = "DejaVu Sans Mono, Menlo, Consolas, monospace"
INK = "#1f2328"
MUTED = "#57606a"
BLUE = "#0969da"
GREEN_FILL = "#c6efd2"
RED_FILL = "#ffd8d3"
ORANGE_FILL = "#ffe2b3"
BLUE_FILL = "#d6e8ff"
GREY_FILL = "#eef1f4"
EVEN_FILL = "#d6e8ff"
ODD_FILL = "#ffe2b3"


# The pictures of a run step by step, which draw-steps.mjs draws with the page's drawer.
STEP_PICTURES = {"rem-dups.svg", "last-occur-present.svg", "last-occur-absent.svg",
                 "left-rotate.svg", "max-even-odd-steps.svg"}


class Svg:
    """An SVG picture on a white card, built from a few primitives."""

    def __init__(self, width, height, title):
        self.width = width
        self.height = height
        self.title = title
        self.parts = []

    def rect(self, x, y, w, h, fill, stroke="none", width=1.0, rx=0, dash=None):
        dashed = f' stroke-dasharray="{dash}"' if dash else ""
        self.parts.append(
            f'<rect x="{x:.1f}" y="{y:.1f}" width="{w:.1f}" height="{h:.1f}" rx="{rx}" '
            f'fill="{fill}" stroke="{stroke}" stroke-width="{width}"{dashed}/>')

    def text(self, x, y, content, size=16, anchor="start", color=INK, weight="normal",
             mono=False):
        family = MONO if mono else FONT
        self.parts.append(
            f'<text x="{x:.1f}" y="{y:.1f}" font-family="{family}" font-size="{size}" '
            f'font-weight="{weight}" fill="{color}" text-anchor="{anchor}">'
            f'{escape(str(content))}</text>')

    def line(self, x1, y1, x2, y2, color=INK, width=1.5, dash=None, arrow=False):
        dashed = f' stroke-dasharray="{dash}"' if dash else ""
        head = ' marker-end="url(#arrow)"' if arrow else ""
        self.parts.append(
            f'<line x1="{x1:.1f}" y1="{y1:.1f}" x2="{x2:.1f}" y2="{y2:.1f}" stroke="{color}" '
            f'stroke-width="{width}"{dashed}{head}/>')

    def polyline(self, points, color, width=2.0):
        coordinates = " ".join(f"{x:.1f},{y:.1f}" for x, y in points)
        self.parts.append(f'<polyline points="{coordinates}" fill="none" stroke="{color}" '
                          f'stroke-width="{width}"/>')

    def circle(self, x, y, r, fill, stroke=INK):
        self.parts.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r}" fill="{fill}" '
                          f'stroke="{stroke}" stroke-width="1.5"/>')

    def cell(self, x, y, value, fill, stroke=MUTED, width=1.0, w=52, h=36, color=INK, size=18):
        self.rect(x, y, w, h, fill, stroke, width, rx=4)
        self.text(x + w / 2, y + h / 2 + size * 0.35, value, size=size, anchor="middle",
                  color=color, mono=True)

    def render(self):
        head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" '
                f'height="{self.height}" viewBox="0 0 {self.width} {self.height}" '
                f'role="img" aria-label="{escape(self.title)}">\n'
                f'<title>{escape(self.title)}</title>\n'
                '<defs><marker id="arrow" viewBox="0 0 10 10" refX="9" refY="5" '
                'markerWidth="7" markerHeight="7" orient="auto-start-reverse">'
                f'<path d="M0,0 L10,5 L0,10 z" fill="{INK}"/></marker></defs>\n'
                f'<rect x="0.5" y="0.5" width="{self.width - 1}" height="{self.height - 1}" '
                'rx="12" fill="#ffffff" stroke="#d0d7de"/>\n')
        return head + "\n".join(self.parts) + "\n</svg>\n"


def legend(svg, x, y, entries):
    """Draws colour keys in a row from (x, y) and returns the x after the last one."""
    for fill, stroke, label in entries:
        svg.rect(x, y - 14, 18, 18, fill, stroke, 1.5 if stroke != MUTED else 1.0, rx=3)
        svg.text(x + 26, y, label, size=15)
        x += 26 + 8.6 * len(label) + 26
    return x


# ---- reading the trace and running the programs ---------------------------------------------

def read_trace(path):
    records = {}
    with open(path, encoding="utf-8") as trace:
        for line in trace:
            program, *words = line.split()
            records.setdefault(program, []).append(words)
    return records


def numbers(words):
    return [int(word) for word in words]


def run(programs, name, stdin=b""):
    result = subprocess.run([os.path.join(programs, name)], input=stdin, capture_output=True,
                            check=False)
    if result.returncode != 0:
        sys.exit(f"draw.py: {name} failed with status {result.returncode}: {result.stderr!r}")
    return result.stdout


def constant(sources, path, pattern):
    """A constant that a program's source writes into it, found by a pattern with one group."""
    with open(os.path.join(sources, path), encoding="utf-8") as source:
        match = re.search(pattern, source.read())
    if not match:
        sys.exit(f"draw.py: no match for {pattern!r} in {path}")
    return match.group(1)


def expect(actual, wanted, what):
    if actual != wanted:
        sys.exit(f"draw.py: {what}: the trace gives {wanted!r}, the program {actual!r}")


# ---- left-rotate -----------------------------------------------------------------------------

def left_rotate(records, programs):
    """The array after each of count calls; the steps of one call are drawn by draw-steps.mjs."""
    values = numbers(records[0][1:])
    turns = [(int(r[1]), numbers(r[3:])) for r in records[1:] if r[0] == "turn"]
    printed = run(programs, "left-rotate").decode()
    expect(printed, "".join(f"{v} " for v in turns[0][1]), "left-rotate output")
    first = values[0]
    left, top, pitch, row = 150, 88, 58, 48
    turns_svg = Svg(800, top + row * (len(turns) + 1) + 60,
                    "left-rotate: rotating count times restores the first order")
    turns_svg.text(24, 36, f"left-rotate, called {len(turns)} times in a row on all "
                   f"{len(values)} cells", 20, weight="bold")
    for i in range(len(values)):
        turns_svg.text(left + pitch * i + 26, top - 12, i, 14, "middle", MUTED)
    for r, (turn, array) in enumerate([(0, values)] + turns):
        y = top + row * r
        turns_svg.text(24, y + 24, "start" if turn == 0 else f"call {turn}", 16)
        for p, value in enumerate(array):
            turns_svg.cell(left + pitch * p, y, value, ORANGE_FILL if value == first else
                           GREY_FILL)
    same = turns[-1][1] == values
    y = top + row * (len(turns) + 1) + 26
    turns_svg.text(24, y, f"{first} goes to the end, then moves one place left per call; after "
                   f"{len(turns)} calls the order is {'the first one again' if same else 'new'}.",
                   15)
    return {"left-rotate-turns.svg": turns_svg}


# ---- max-even-odd ----------------------------------------------------------------------------

def max_even_odd(records, programs):
    values = numbers(records[0][1:])
    steps = [(int(r[1]), int(r[3]), int(r[5])) for r in records[1:]]
    best = steps[-1][2]
    expect(run(programs, "max-even-odd").decode(), str(best), "max-even-odd output")
    currents = [current for _, current, _ in steps]
    # Each run ends where the next position starts again at 1.
    runs = []
    for i, current in enumerate(currents):
        if i + 1 == len(currents) or currents[i + 1] == 1:
            runs.append((i - current + 1, i))

    left, top, pitch = 120, 92, 70
    w = 58
    svg = Svg(720, 440,
              "max-even-odd: the runs of alternating parity")
    svg.text(24, 36, "max-even-odd on 5 10 20 6 3 8: runs of alternating parity", 20,
             weight="bold")
    for i, value in enumerate(values):
        x = left + pitch * i
        svg.text(x + w / 2, top - 12, i, 14, "middle", MUTED)
        even = value % 2 == 0
        svg.cell(x, top, value, EVEN_FILL if even else ODD_FILL, w=w)
        svg.text(x + w / 2, top + 56, "even" if even else "odd", 15, "middle", MUTED)
    y = top + 84
    for start, stop in runs:
        x1 = left + pitch * start + 4
        x2 = left + pitch * stop + w - 4
        longest = stop - start + 1 == best
        color = BLUE if longest else MUTED
        svg.line(x1, y, x2, y, color, 4 if longest else 2)
        svg.line(x1, y - 8, x1, y + 1, color, 2)
        svg.line(x2, y - 8, x2, y + 1, color, 2)
        svg.text((x1 + x2) / 2, y + 24, f"run of {stop - start + 1}", 15, "middle", color,
                 "bold" if longest else "normal")
    y = top + 150
    svg.text(24, y + 24, "current", 16)
    svg.text(24, y + 72, "best", 16)
    for i, current, best_so_far in steps:
        x = left + pitch * i
        svg.cell(x, y, current, GREEN_FILL if current > 1 else GREY_FILL, w=w)
        svg.cell(x, y + 48, best_so_far, "#ffffff", w=w)
    y += 128
    svg.text(24, y, "current: the run that ends at this position; it grows by one while the "
             "parity", 15)
    svg.text(24, y + 22, "alternates and starts again at 1 where two neighbours match.", 15)
    svg.text(24, y + 50, f"best: the longest run so far, which a break does not lower. "
             f"Result: {best}.", 15)
    return {"max-even-odd.svg": svg}


# ---- factorial-digits ------------------------------------------------------------------------

def factorial_digits(records, programs):
    counts = [(int(r[1]), float(r[3]), int(r[5])) for r in records if r[0] == "n"]
    decisions = [{"n": int(r[1]), "offset": float(r[3]), "nearest": int(r[5]),
                  "bound": float(r[7]), "decided": r[9] == "1", "digits": int(r[11])}
                 for r in records if r[0] == "decision"]
    stdin = (" ".join(str(x) for x in [3, 1, 5, 10])).encode()
    answers = run(programs, "factorial-digits", stdin).decode().split()
    table = {n: digits for n, _, digits in counts}
    expect(answers, [str(table[1]), str(table[5]), str(table[10])], "factorial-digits output")
    by_n = {d["n"]: d for d in decisions}
    return {"factorial-digits.svg": log_chart(counts),
            "factorial-decision.svg": decision_chart(decisions),
            "factorial-near-tie.svg": near_tie_chart([by_n[3121515], by_n[9242360]])}


def log_chart(counts):
    left, top, width, height = 80, 70, 600, 330
    top_n = counts[-1][0]
    top_y = counts[-1][2] + 1
    svg = Svg(left + width + 40, top + height + 110, "factorial-digits: log10 n! and the digit "
              "count")
    svg.text(24, 36, "log10 n! and the digits of n!: the count is floor(log10 n!) + 1", 20,
             weight="bold")

    def at(n, y):
        return left + width * n / (top_n + 1), top + height - height * y / top_y

    for tick in range(0, top_y + 1, 5):
        x, y = at(0, tick)
        svg.line(left, y, left + width, y, "#d8dee4", 1)
        svg.text(left - 10, y + 5, tick, 14, "end", MUTED)
    for tick in range(0, top_n + 1, 5):
        x, y = at(tick, 0)
        svg.text(x, top + height + 22, tick, 14, "middle", MUTED)
    svg.line(left, top + height, left + width, top + height, INK, 1.5)
    svg.line(left, top, left, top + height, INK, 1.5)
    svg.text(left + width / 2, top + height + 46, "n", 16, "middle")
    for n, log10, digits in counts:
        x1, y_digits = at(n - 0.4, digits)
        x2, y_floor = at(n + 0.4, digits - 1)
        svg.rect(x1, y_digits, x2 - x1, y_floor - y_digits, GREEN_FILL, MUTED, 1.0)
        x, y = at(n, log10)
        svg.circle(x, y, 4, BLUE, BLUE)
    n, log10, digits = counts[-1]
    x, y = at(n, log10)
    svg.text(x - 12, y - 16, f"log10 {n}! = {log10:.2f}, so {n}! has {digits} digits", 15, "end")
    y = top + height + 78
    svg.circle(32, y - 5, 4, BLUE, BLUE)
    svg.text(44, y, "log10 n!, the sum of log10 2 … log10 n", 15)
    svg.rect(360, y - 14, 18, 18, GREEN_FILL, MUTED, 1.0, rx=3)
    svg.text(386, y, "from digits − 1 to digits", 15)
    return svg


def cross(svg, x, y, color="#cf222e"):
    svg.line(x - 6, y - 6, x + 6, y + 6, color, 3)
    svg.line(x - 6, y + 6, x + 6, y - 6, color, 3)


def decision_chart(decisions):
    left, top, width, height = 96, 84, 560, 330
    lo_x, hi_x = 1, 8
    lo_y, hi_y = -12, 0
    svg = Svg(800, top + height + 120,
              "factorial-digits: when the fast sum decides and when it declines")
    svg.text(24, 36, "When the fast sum decides, and when it declines", 20, weight="bold")

    def at(n, distance):
        x = left + width * (math.log10(n) - lo_x) / (hi_x - lo_x)
        y = top + height * (hi_y - math.log10(distance)) / (hi_y - lo_y)
        return x, y

    for power in range(lo_y, hi_y + 1, 2):
        y = top + height * (hi_y - power) / (hi_y - lo_y)
        svg.line(left, y, left + width, y, "#d8dee4", 1)
        svg.text(left - 10, y + 5, f"1e{power}", 14, "end", MUTED)
    for power in range(lo_x, hi_x + 1):
        x = left + width * (power - lo_x) / (hi_x - lo_x)
        svg.text(x, top + height + 22, f"1e{power}", 14, "middle", MUTED)
    svg.line(left, top + height, left + width, top + height, INK, 1.5)
    svg.line(left, top, left, top + height, INK, 1.5)
    svg.text(left + width / 2, top + height + 46, "n (log scale)", 16, "middle")
    svg.text(24, top - 18, "distance of the sum from the nearest whole number (log scale)", 15,
             color=MUTED)
    bounds = sorted((d["n"], d["bound"]) for d in decisions)
    svg.polyline([at(n, bound) for n, bound in bounds], "#cf222e", 2.5)
    n, bound = bounds[-1]
    x, y = at(n, bound)
    svg.text(x + 10, y + 5, "error bound", 15, color="#cf222e")
    declined = sorted((d for d in decisions if not d["decided"]), key=lambda d: d["n"])
    for d in decisions:
        x, y = at(d["n"], abs(d["offset"]))
        if d["decided"]:
            svg.circle(x, y, 6, GREEN_FILL, "#1a7f37")
        else:
            cross(svg, x, y)
    # The declined n lie too close together to tell apart here: an inset shows them on a linear
    # scale of n, each with its label, with the bound at the same n.
    if declined:
        ns = [d["n"] for d in declined]
        distances = [abs(d["offset"]) for d in declined]
        near = [(n, bound) for n, bound in bounds if ns[0] <= n <= ns[-1]]
        span = ns[-1] - ns[0]
        n_lo, n_hi = ns[0] - span * 0.15, ns[-1] + span * 0.15
        d_lo = math.log10(min(distances)) - 0.25
        d_hi = math.log10(max(bound for _, bound in near)) + 0.25
        box_x, box_y, box_w, box_h = 150, 150, 330, 130

        def inset(n, distance):
            return (box_x + 20 + (box_w - 40) * (n - n_lo) / (n_hi - n_lo),
                    box_y + 20 + (box_h - 56) * (d_hi - math.log10(distance)) / (d_hi - d_lo))

        corner_x, corner_y = at(ns[0], max(distances))
        end_x, _ = at(ns[-1], max(distances))
        svg.rect(corner_x - 10, corner_y - 10, end_x - corner_x + 20, 26, "none", MUTED, 1,
                 rx=4, dash="4 3")
        svg.line(corner_x - 10, corner_y - 10, box_x + box_w, box_y + box_h, MUTED, 1, dash="4 3")
        svg.rect(box_x, box_y, box_w, box_h, "#ffffff", MUTED, 1, rx=6)
        svg.text(box_x + 10, box_y + 16, "the declined n, on a linear scale of n", 13,
                 color=MUTED)
        svg.polyline([inset(n, bound) for n, bound in near], "#cf222e", 2)
        bound_x, bound_y = inset(*near[-1])
        svg.text(bound_x + 6, bound_y + 4, "bound", 13, color="#cf222e")
        for i, (n, distance) in enumerate(zip(ns, distances)):
            x, y = inset(n, distance)
            cross(svg, x, y)
            svg.text(x, box_y + box_h - 22 + 14 * (i % 2), f"{n:,}", 13, "middle", "#cf222e")
    y = top + height + 80
    svg.circle(32, y - 5, 6, GREEN_FILL, "#1a7f37")
    svg.text(46, y, "decided: its floor is certain", 15)
    cross(svg, 306, y - 5)
    svg.text(322, y, f"declined ({len(declined)} of the {len(decisions)} n shown): the Stirling "
             "fallback decides", 15)
    return svg


def near_tie_chart(pair):
    left, width = 60, 680
    svg = Svg(800, 100 + 175 * len(pair), "factorial-digits: what too close to a whole number "
              "means")
    svg.text(24, 36, "Too close to a whole number: the sum against its error bound", 20,
             weight="bold")
    svg.text(24, 62, "Each line is centred on the whole number nearest to the sum of log10 2 … "
             "log10 n.", 15, color=MUTED)
    for row, d in enumerate(pair):
        top = 110 + 175 * row
        reach = 1.5 * max(abs(d["offset"]), d["bound"])

        def at(offset):
            return left + width * (offset + reach) / (2 * reach)

        axis = top + 50
        svg.text(24, top, f"n = {d['n']:,}", 17, weight="bold")
        band_left, band_right = at(-d["bound"]), at(d["bound"])
        svg.rect(band_left, axis - 16, band_right - band_left, 32, RED_FILL, "#cf222e", 1.0)
        svg.line(left, axis, left + width, axis, INK, 1.5)
        svg.line(at(0), axis - 22, at(0), axis + 22, INK, 2)
        svg.text(at(0), axis + 40, f"{d['nearest']:,}", 14, "middle")
        svg.text(band_right + 4, axis - 22, f"± bound {d['bound']:.1e}", 14, "start",
                 "#cf222e")
        x = at(d["offset"])
        svg.circle(x, axis, 7, BLUE, BLUE)
        svg.text(x, axis - 24, f"the sum, {d['offset']:+.1e} off", 14, "middle", BLUE)
        if d["decided"]:
            verdict = ["Outside the bound: the true log10 n! is on the same side of the whole "
                       "number,",
                       f"so its floor is {d['nearest'] - (d['offset'] < 0):,} and {d['n']:,}! "
                       f"has {d['digits']:,} digits."]
        else:
            verdict = ["Inside the bound: the true log10 n! may lie on either side, so the sum "
                       "declines,",
                       f"and the Stirling fallback decides: {d['n']:,}! has {d['digits']:,} "
                       "digits."]
        svg.text(24, axis + 70, verdict[0], 15)
        svg.text(24, axis + 92, verdict[1], 15)
    return svg


# ---- vector-grid, name-echo, string-walk -----------------------------------------------------

def vector_grid(programs, sources):
    source = "demos/vector_grid.cpp"
    rows = int(constant(sources, source, r"const int rowCount = (\d+);"))
    columns = int(constant(sources, source, r"const int columnCount = (\d+);"))
    printed = run(programs, "vector-grid").decode()
    values = printed.split()
    expect(len(values), rows * columns, "vector-grid values")
    svg = Svg(740, 76 + 60 * rows + 70, "vector-grid: three growable rows")
    svg.text(24, 36, f"vector-grid: {rows} rows, each grown by push_back to {columns} values",
             20, weight="bold")
    top = 76
    for r in range(rows):
        y = top + 60 * r
        svg.text(24, y + 24, f"rows[{r}]", 16, mono=True)
        for c in range(columns):
            x = 130 + 64 * c
            svg.cell(x, y, values[r * columns + c], GREEN_FILL, w=56)
            svg.text(x + 50, y - 4, r * columns + c + 1, 12, "end", MUTED)
        svg.text(130 + 64 * columns + 16, y + 24, f"size {columns}, appended one at a time", 15,
                 color=MUTED)
    y = top + 60 * rows + 20
    svg.text(24, y, "The small numbers give the order of the push_back calls; printing reads", 15)
    svg.text(24, y + 22, f"row by row, by position: {printed!r}", 15)
    return {"vector-grid.svg": svg}


def name_echo(programs, sources):
    source = "demos/name_echo.cpp"
    piece = int(constant(sources, source, r"constexpr std::streamsize pieceSize = (\d+);"))
    line = b"Ada Lovelace"
    printed = run(programs, "name-echo", line + b"\nignored")
    prompt, echo = b"Enter your name", b"Enter your name is "
    expect(printed, prompt + echo + line, "name-echo output")
    # A long line, echoed whole: it goes through the program in pieces of the source's size.
    long_size = 2 * piece + piece // 2
    long_line = bytes(ord("a") + i % 26 for i in range(long_size))
    expect(run(programs, "name-echo", long_line + b"\n"), prompt + echo + long_line,
           "name-echo on a long line")

    svg = Svg(780, 400, "name-echo: the line and its pieces")
    svg.text(24, 36, "name-echo: one line in, the prompt and the echo out", 20, weight="bold")
    svg.text(24, 74, "input", 16)
    x = 110
    for byte in line + b"\n":
        shown = "⏎" if byte == 10 else ("␣" if byte == 32 else chr(byte))
        svg.cell(x, 52, shown, RED_FILL if byte == 10 else GREEN_FILL, w=34, h=34)
        x += 38
    svg.text(x + 6, 74, "then: ignored", 15, color=MUTED)
    svg.text(110, 108, "the newline ends the line; it is read but not echoed", 14, color=MUTED)
    svg.text(24, 156, "output", 16)
    x = 110
    for text, fill in ((prompt.decode(), GREY_FILL), (echo.decode(), BLUE_FILL),
                       (line.decode(), GREEN_FILL)):
        w = 9.2 * len(text) + 16
        svg.rect(x, 134, w, 34, fill, MUTED, 1.0, rx=4)
        svg.text(x + 8, 157, text.replace(" ", "␣"), 15, mono=True)
        x += w + 4
    svg.text(110, 190, "prompt, flushed before the read · fixed text · the name, byte for byte; "
             "no newline", 14, color=MUTED)
    svg.text(24, 244, f"A line of {long_size:,} bytes goes through in pieces of {piece:,}:", 16)
    x, scale = 24, 720 / long_size
    offset = 0
    while offset < long_size:
        size = min(piece, long_size - offset)
        w = size * scale
        svg.rect(x, 262, w - 3, 40, GREEN_FILL if offset // piece % 2 == 0 else BLUE_FILL,
                 MUTED, 1.0, rx=4)
        svg.text(x + w / 2, 288, f"{size:,} bytes", 15, "middle")
        x += w
        offset += size
    svg.text(24, 334, "Each piece is echoed before the next is read, so memory stays the same "
             "for a line", 15)
    svg.text(24, 356, "of any length. Checked here: the program echoed this line whole.", 15)
    return {"name-echo.svg": svg}


def string_walk(programs, sources):
    text = constant(sources, "demos/string_walk.cpp", r'const std::string text = "([^"]*)";')
    printed = run(programs, "string-walk").decode()
    expect(printed, text, "string-walk output")
    pitch = 48
    svg = Svg(60 + pitch * (len(text) + 1) + 30, 300, "string-walk: the walk from begin to end")
    svg.text(24, 36, "string-walk: one step per character, from begin to end", 20,
             weight="bold")
    top = 100
    for i, ch in enumerate(text):
        x = 60 + pitch * i
        svg.cell(x, top, ch, GREEN_FILL, w=42)
        svg.text(x + 21, top - 12, i, 13, "middle", MUTED)
        svg.line(x + 21, top + 72, x + 21, top + 42, BLUE, 2, arrow=True)
        svg.text(x + 21, top + 92, i + 1, 13, "middle", MUTED)
    x_end = 60 + pitch * len(text)
    svg.rect(x_end, top, 42, 36, "#ffffff", MUTED, 1.0, rx=4, dash="4 3")
    svg.text(x_end + 21, top + 26, "end", 14, "middle", INK, "bold")
    svg.line(x_end + 21, top + 72, x_end + 21, top + 42, MUTED, 2, dash="4 3", arrow=True)
    svg.text(x_end + 21, top + 92, "stop", 13, "middle", MUTED)
    svg.text(60 + 21, top + 116, "begin", 14, "middle", INK, "bold")
    svg.text(24, top + 150, "Each step writes the character at the position as one char, then "
             "moves one place;", 15)
    svg.text(24, top + 172, f"the walk stops when the position reaches end, after {len(text)} "
             f"steps. Written: {printed}", 15)
    return {"string-walk.svg": svg}


# ---- main ------------------------------------------------------------------------------------

def draw(args):
    records = read_trace(args.trace)
    pictures = {}
    pictures.update(left_rotate(records["left-rotate"], args.programs))
    pictures.update(max_even_odd(records["max-even-odd"], args.programs))
    pictures.update(factorial_digits(records["factorial-digits"], args.programs))
    pictures.update(vector_grid(args.programs, args.sources))
    pictures.update(name_echo(args.programs, args.sources))
    pictures.update(string_walk(args.programs, args.sources))
    os.makedirs(args.out, exist_ok=True)
    for name in os.listdir(args.out):
        if name.endswith(".svg") and name not in pictures and name not in STEP_PICTURES:
            os.remove(os.path.join(args.out, name))
    for name, svg in sorted(pictures.items()):
        with open(os.path.join(args.out, name), "w", encoding="utf-8", newline="\n") as out:
            out.write(svg.render())
    print(f"drew {len(pictures)} pictures into {args.out}")


def compare(drawn, committed):
    def svgs(folder):
        return {name for name in os.listdir(folder) if name.endswith(".svg")}

    drawn_names, committed_names = svgs(drawn), svgs(committed)
    problems = []
    for name in sorted(drawn_names | committed_names):
        if name not in committed_names:
            problems.append(f"{name}: drawn, but not committed in {committed}")
        elif name not in drawn_names:
            problems.append(f"{name}: committed, but no longer drawn")
        else:
            with open(os.path.join(drawn, name), "rb") as a, \
                    open(os.path.join(committed, name), "rb") as b:
                if a.read() != b.read():
                    problems.append(f"{name}: differs from the committed copy")
    for problem in problems:
        print(problem)
    if problems:
        print(f"to take the drawn pictures: cp {drawn}/*.svg {committed}/")
        return 1
    print(f"all {len(drawn_names)} pictures match the committed ones")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--trace")
    parser.add_argument("--programs")
    parser.add_argument("--sources")
    parser.add_argument("--out")
    parser.add_argument("--compare", nargs=2, metavar=("DRAWN", "COMMITTED"))
    args = parser.parse_args()
    if args.compare:
        return compare(*args.compare)
    draw(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
