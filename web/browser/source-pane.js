// The source pane: the program's source as it was coloured when the page was built, or the
// learner's version as text, with the mark of the line that a step is about to run.
'use strict';

// The lines of the source on show, for the step view's explanations.
let sourceLines = [];

// Shows PROGRAM's source in the pane, and hands its text to the editor (edit.js).
function showSource(program) {
  document.getElementById('source-title').textContent = program.source;
  const source = document.getElementById('source');
  source.textContent = '';
  sourceLines = [];
  // Coloured as C++ when the page was built (highlight-sources.mjs); its text is the source's.
  fetch(BUILD_BASE + 'sources/' + program.source + '.html').then((r) => {
    if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
    return r.text();
  }).then((html) => {
    // A program chosen meanwhile has its own source on the way.
    if (document.getElementById('source-title').textContent !== program.source) return;
    source.innerHTML = html;
    const marker = document.createElement('div');
    marker.id = 'current-line';
    marker.hidden = true;
    source.prepend(marker);
    writtenHtml = source.innerHTML;
    // Opened at the operation, past the includes and the console code.
    const lines = source.textContent.split('\n');
    sourceLines = lines;
    prepareEditing(program.name, lines.join('\n'));
    const at = lines.findIndex((line) => line.startsWith(program.start));
    const from = Math.max(0, at - 2);
    source.scrollTop = from * (source.scrollHeight / lines.length);
  }).catch((error) => {
    source.textContent = 'The source could not be loaded: ' + error.message;
  });
}

// Shows TEXT, the learner's version, in the source pane as plain text, or, for null, the
// program as written, as it was coloured when the page was built; either way with the marker
// of the line that a step is about to run, and sourceLines as the text shown.
let writtenHtml = '';
function showSourceText(text) {
  const source = document.getElementById('source');
  if (text === null) {
    source.innerHTML = writtenHtml;
  } else {
    source.textContent = text;
    const marker = document.createElement('div');
    marker.id = 'current-line';
    marker.hidden = true;
    source.prepend(marker);
  }
  sourceLines = source.textContent.split('\n');
}

// Marks LINE of the source on show, and scrolls the pane to it when it is out of sight.
function highlightLine(line) {
  const source = document.getElementById('source');
  const marker = document.getElementById('current-line');
  if (!marker || sourceLines.length === 0) return;
  const style = getComputedStyle(source);
  const height = parseFloat(style.lineHeight);
  // Where the line stands in the pane's content, below its padding.
  const top = parseFloat(style.paddingTop) + (line - 1) * height;
  marker.hidden = false;
  marker.style.top = top + 'px';
  marker.style.height = height + 'px';
  marker.dataset.line = String(line);
  if (top < source.scrollTop || top + height > source.scrollTop + source.clientHeight) {
    source.scrollTop = Math.max(0, top - source.clientHeight / 3);
  }
}
