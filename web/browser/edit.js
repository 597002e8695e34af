// The source pane's editor (CodeMirror, bundled as editor.js): the learner changes the program on
// show, and Run my version has the page's own server compile it (serve.mjs, POST /compile) into
// a WebAssembly module of its step build, which the page's own builds then run in place of the
// program as written, in the terminal and the step view, until Show the program as written. A
// class's compiles wait their turn on the server, and the status line says how many are ahead.
// The edit is kept in the page's local storage, a copy per program, so that a reload keeps it;
// a common mistake or a link's version is shown apart from it; Reset, once the learner says
// so, brings back the program as written. A host that compiles nothing, a static one, is told
// apart by its answer, and the pane says what running a version needs there.
'use strict';

// The learner's version on show: { program, source, builds, stepsRefused, link, variant }, or
// null; link is the source in the form a link carries it, or null where it is too long for one.
// BUILDS has for each of 'program' and 'steps' the page's build that runs it, { program, wasm }:
// the build's name and the version's module, which the build runs in place of its own. A step
// build runs in the terminal too. A common mistake is one of the copies in the page's own step
// build, variant K of it, with no module of its own; a compiled version is its own module's
// first copy, variant 0. Where the step view cannot copy a version, its steps build is null and
// STEPSREFUSED, { line, text }, says why; the terminal runs the program's build of it.
let learnerVersion = null;
let editor = null;
let editedProgram = null;
let writtenSource = ''; // the program as written, as the source pane shows it
// What the editor shows when it is not the learner's own edit, { what, source }: a common
// mistake or a link's version, read-only, or null. Meanwhile the learner's own edit waits in
// ownState, with its undo history, and the version they had on show in ownVersion: Back to my
// version brings both back, and nothing replaces the edit without their say.
let borrowed = null;
let ownState = null;
let ownVersion = null;

function editKey(program) {
  return 'edit:' + program;
}

function setEditStatus(text) {
  document.getElementById('edit-status').textContent = text;
}

// The build that runs PROGRAM for KIND ('program' or 'steps'), as the worker takes it,
// { program, wasm }: the learner's version where it is on show, else the program as written;
// null for the steps of a version that the step view cannot copy.
function versionBuild(program, kind) {
  if (learnerVersion?.program === program) return learnerVersion.builds[kind];
  return { program: kind === 'steps' ? program + '-steps' : program };
}

// The environment that picks the version's copy in the build that holds it.
function versionEnv(program) {
  return learnerVersion?.program === program && learnerVersion.variant ?
    { STEPS_VARIANT: String(learnerVersion.variant) } : {};
}

function savedEdit(program) {
  try {
    return localStorage.getItem(editKey(program));
  } catch {
    return null;
  }
}

function saveEdit(program, text) {
  try {
    if (text === writtenSource) localStorage.removeItem(editKey(program));
    else localStorage.setItem(editKey(program), text);
  } catch {
    setEditStatus('The edit cannot be kept in this browser\'s storage: a reload will lose it.');
  }
}

function editorText() {
  return editor ? editor.state.doc.toString() : '';
}

// Puts TEXT in the learner's own edit, as a change that undo takes back.
function setEditorText(text) {
  if (borrowed) backToOwnEdit();
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
}

// The editor's state for TEXT: the learner's own edit, kept in local storage as it changes, or
// where READONLY, a version on show as it is.
function editorState(text, readOnly = false) {
  const { basicSetup, EditorView, EditorState, cpp, colours, lintGutter } = window.CodeEditor;
  return EditorState.create({
    doc: text,
    // Long lines wrap, so that a learner never has to scroll sideways to find an error.
    extensions: [basicSetup, cpp(), colours, lintGutter(), EditorView.lineWrapping,
      // A tab stop of its own, as a text box is, within the part that scrolls.
      EditorView.contentAttributes.of({ 'aria-label': readOnly ?
        'A version of the program\'s source, to read' : 'The program\'s source, to edit',
      tabindex: '0' }),
      EditorState.readOnly.of(readOnly),
      EditorView.domEventHandlers({ keydown: (event) => {
        if (readOnly && !event.ctrlKey && !event.metaKey && !event.altKey &&
          (event.key.length === 1 || ['Backspace', 'Delete', 'Enter'].includes(event.key))) {
          setEditStatus(`This is ${borrowed.what}, shown as it is: Edit this version makes it ` +
            'your edit, and Back to my version brings yours back.');
        }
        return false;
      } }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged && !readOnly) saveEdit(editedProgram, update.state.doc.toString());
      })],
  });
}

// The edit buttons as the editor and what it shows ask.
function showEditButtons() {
  const open = document.getElementById('source-pane').classList.contains('editing');
  document.getElementById('edit-run').hidden = !open;
  document.getElementById('edit-reset').hidden = !open || borrowed !== null;
  document.getElementById('edit-adopt').hidden = !open || borrowed === null;
  document.getElementById('edit-mine').hidden = borrowed === null;
}

// Shows SOURCE, a version that is not the learner's own edit (WHAT says which, and NAME is
// what the page's sentences call it), in the editor of PROGRAM, as it is; the learner's own
// edit and version wait for Back to my version.
function showBorrowed(program, source, what, name) {
  openEditor(program);
  if (!borrowed) {
    ownState = editor.state;
    ownVersion = learnerVersion;
  }
  borrowed = { what, source, name };
  editor.setState(editorState(source, true));
  showEditButtons();
}

// The learner's own edit back in the editor, as they left it.
function backToOwnEdit() {
  editor.setState(ownState ?? editorState(savedEdit(editedProgram) ?? writtenSource));
  borrowed = null;
  ownState = null;
  ownVersion = null;
  showEditButtons();
}

// Back to my version: the learner's own edit in the editor, and the version they had on show,
// if any, in the terminal and the step view, without a compile.
function backToMine(program) {
  const version = ownVersion;
  const edited = (ownState?.doc.toString() ?? savedEdit(program) ?? writtenSource) !==
    writtenSource;
  backToOwnEdit();
  if (learnerVersion !== version) {
    learnerVersion = version?.program === program ? version : null;
    showVersion(program);
    history.replaceState(null, '', addressOfStep());
  }
  // A tab that a link opened has no edit of its own to bring back: the editor holds the
  // program as written.
  setEditStatus(learnerVersion ? 'Your edit is back, and the terminal and the step view run ' +
    'your version.' : edited ? 'Your edit is back; the terminal and the step view run the ' +
    'program as written.' : 'The program as written is back in the editor, which the terminal ' +
    'and the step view run.');
}

// Edit this version: the version on show in the editor becomes the learner's own edit, once they
// say so where it would replace an edit of their own.
function adoptBorrowed(program) {
  const own = ownState?.doc.toString() ?? savedEdit(program) ?? writtenSource;
  const { source, what } = borrowed;
  if (own !== writtenSource && own !== source && !confirm(`Edit this version? It takes the place ` +
    `of your own edit of ${program}, which is then lost. (This version is ${what}.)`)) {
    return;
  }
  borrowed = null;
  ownState = null;
  ownVersion = null;
  editor.setState(editorState(source));
  saveEdit(program, source);
  showEditButtons();
  showVersionWords();
  editor.focus();
  setEditStatus('This version is now your edit, kept in this browser.');
}

// Why the step view cannot show the version of PROGRAM on show, { line, text }, or null.
function stepsRefusedOf(program) {
  return learnerVersion?.program === program ? learnerVersion.stepsRefused ?? null : null;
}

// Whether the editor holds an edit of PROGRAM of the learner's own that is not what the
// terminal and the step view run.
function editNotRun(program) {
  if (!editor || editedProgram !== program || borrowed) return false;
  return editorText() !== (learnerVersion?.program === program ? learnerVersion.source :
    writtenSource);
}

// Whether this host compiles: serve.mjs's compile service says so at /compile, where any other
// host has no such file.
let compiles = null;
function probeCompiling() {
  if (compiles === null) {
    compiles = fetch('/compile').then((answer) => (answer.ok ? answer.json() : {}))
      .then((said) => said.compiles === true, () => false);
  }
  return compiles;
}
const NO_COMPILER = 'This host compiles nothing: you can edit here, and the common mistakes ' +
  'run, but Run my version needs the page served by node web/serve.mjs, with emscripten\'s em++ ' +
  'on the same machine. All else works here.';

// Opens the editor on PROGRAM: on what it showed, where it showed PROGRAM already, else on the
// learner's kept edit, or the program as written.
function openEditor(program) {
  const pane = document.getElementById('source-pane');
  if (!editor || editedProgram !== program) {
    const state = editorState(savedEdit(program) ?? writtenSource);
    if (editor) editor.setState(state);
    else editor = new window.CodeEditor.EditorView({ parent: byId('editor'), state });
    borrowed = null;
    ownState = null;
    ownVersion = null;
  }
  editedProgram = program;
  pane.classList.add('editing');
  document.getElementById('editor').hidden = false;
  document.getElementById('source').hidden = true;
  document.getElementById('edit').setAttribute('aria-pressed', 'true');
  showEditButtons();
  // Opened at the operation, as the source is.
  const start = PROGRAMS.find((p) => p.name === program).start;
  const at = editor.state.doc.toString().indexOf('\n' + start);
  if (at >= 0) {
    editor.dispatch({ effects: window.CodeEditor.EditorView.scrollIntoView(at + 1,
      { y: 'start', yMargin: 40 }) });
  }
  editor.focus();
  probeCompiling().then((yes) => {
    if (!yes) setEditStatus(NO_COMPILER);
  });
}

function closeEditor() {
  document.getElementById('source-pane').classList.remove('editing');
  document.getElementById('editor').hidden = true;
  document.getElementById('source').hidden = false;
  document.getElementById('edit').setAttribute('aria-pressed', 'false');
  showEditButtons();
}

// Puts VERSION, { source, builds, variant }, on show as PROGRAM's learner's version, and runs
// it.
async function putOnShow(program, version) {
  learnerVersion = { program, ...version, link: await linkForm(version.source) };
  if (editor) showErrors([]);
  closeEditor();
  showVersion(program);
  history.replaceState(null, '', addressOfStep());
}

// Puts MISTAKE's SOURCE on show, from the page's own step build, where it is built.
async function useBuiltVersion(program, source, mistake) {
  const built = { program: program + '-steps' };
  await putOnShow(program, { source, builds: { program: built, steps: built },
    variant: mistake.variant });
}

// This tab's name for the server's compile queue (X-Compile-Client), kept in the tab's session
// storage: a reload keeps it, and another tab of the same learner has its own. Random, from the
// crypto that a page on a class's plain http address has too.
let clientName = null;
function compileClient() {
  if (clientName === null) {
    try {
      clientName = sessionStorage.getItem('compile-client');
    } catch {
      // No storage: a name for this page's life.
    }
    if (!clientName) {
      clientName = Array.from(crypto.getRandomValues(new Uint8Array(12)),
        (byte) => byte.toString(16).padStart(2, '0')).join('');
      try {
        sessionStorage.setItem('compile-client', clientName);
      } catch {
        // As above.
      }
    }
  }
  return clientName;
}

// The server's word on a compile of the version NAMED that waits or runs, { place, ahead,
// seconds }, as the status line says it.
function queueWords(said, named) {
  const seconds = said.seconds ?? 0;
  const about = seconds < 90 ? `${Math.round(seconds)} s` : `${Math.round(seconds / 60)} min`;
  if (said.place === 0) return seconds < 1 ? `Compiling ${named}…` :
    `Compiling ${named}: about ${about} to go.`;
  const ahead = said.ahead === 0 ? 'you are next' :
    `${said.ahead} ${said.ahead === 1 ? 'learner' : 'learners'} ahead of you`;
  return `Waiting for the compiler: ${ahead}` + (seconds < 1 ? '.' :
    `; your answer in about ${about}.`);
}

// While COMPILING, the promise of a compile's answer, asks the server every second where the
// compile is and shows it, as long as PROGRAM is on show.
async function showQueue(program, compiling, named) {
  let answered = false;
  const done = () => { answered = true; };
  compiling.then(done, done);
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    if (answered) return;
    let said = null;
    try {
      const answer = await fetch('/compile/queue?client=' + compileClient());
      if (answer.ok) said = await answer.json();
    } catch {
      // The compile's own answer tells what went wrong.
    }
    if (answered) return;
    if (typeof said?.place === 'number' && program === currentProgramName()) {
      setEditStatus(queueWords(said, named));
    }
  }
}

// Compiles SOURCE as PROGRAM and, where it compiles, runs it: { ok, errors }. A common mistake,
// which the page has built, is run from there. One compile at a time: the server holds one
// place in its queue for this tab.
let compilePending = false;
async function compileVersion(program, source) {
  const built = (await mistakesOf(program)).find((m) => withMistake(writtenSource, m) === source);
  if (built) {
    await useBuiltVersion(program, source, built);
    setEditStatus(`This is a common mistake, ${built.name.toLowerCase()}, which the page has ` +
      'built: the terminal and the step view run it.');
    return { ok: true, errors: [] };
  }
  if (!(await probeCompiling())) {
    setEditStatus(NO_COMPILER);
    return { ok: false, errors: [{ line: 1, column: 1, text: NO_COMPILER }] };
  }
  if (compilePending) {
    setEditStatus('Your version is already with the compiler: its answer comes first.');
    return { ok: false, errors: [] };
  }
  compilePending = true;
  const named = versionName(false, source);
  setEditStatus('compiling…');
  const started = performance.now();
  let answer;
  let result;
  try {
    const compiling = fetch('/compile', { method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Compile-Client': compileClient() },
      body: JSON.stringify({ program, source, ...(BUILD_ID ? { build: BUILD_ID } : {}) }) });
    showQueue(program, compiling, named);
    answer = await compiling;
    // The server's line about the request, where it answers with no compile: a full queue,
    // say, which is no fault of the source's.
    result = answer.headers.get('content-type') === 'application/json' ? await answer.json() :
      { ok: false, refused: (await answer.text()).trim() };
  } catch (error) {
    setEditStatus('The server did not answer: ' + error.message);
    return { ok: false, errors: [{ line: 1, column: 1, text: 'the server did not answer' }] };
  } finally {
    compilePending = false;
  }
  const seconds = ((performance.now() - started) / 1000).toFixed(1);
  if (program !== currentProgramName()) return { ok: result.ok, errors: result.errors ?? [] };
  if (result.refused !== undefined) {
    setEditStatus(`Not compiled: ${result.refused}.`);
    return { ok: false, errors: [], refused: result.refused };
  }
  const warnings = result.warnings ?? [];
  if (!result.ok) {
    showErrors([...result.errors, ...warnings]);
    const [first] = result.errors;
    const more = result.errors.length > 1 ? ` (and ${result.errors.length - 1} more)` : '';
    setEditStatus(`${versionName(true, source)} does not compile (${seconds} s)` +
      (first ? `: line ${first.line}: ${first.text}${more}` : '.'));
    return { ok: false, errors: result.errors };
  }
  // The modules come as base64, which JSON carries. The step build runs in the terminal too.
  const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const stepped = result.steps && { program: program + '-steps', wasm: bytes(result.steps) };
  await putOnShow(program, { source, stepsRefused: result.stepsRefused ?? null, variant: 0,
    builds: { program: stepped ?? { program, wasm: bytes(result.program) }, steps: stepped } });
  // A warning does not stop the version, but it is often the fault: each is marked in the
  // editor, and the first is told.
  showErrors(warnings);
  const [first] = warnings;
  const more = warnings.length > 1 ? ` (and ${warnings.length - 1} more)` : '';
  const refused = result.stepsRefused;
  setEditStatus(`Compiled in ${seconds} s` + (first ? `, with a warning at line ${first.line}: ` +
    `${first.text}${more}` : '') + (refused ? `: the terminal runs ${named}, but ` +
    `${refused.text}.` : `: the terminal and the step view run ${named}.`));
  return { ok: true, errors: [] };
}

function showErrors(errors) {
  if (!editor) return;
  const { setDiagnostics } = window.CodeEditor;
  const doc = editor.state.doc;
  const diagnostics = errors.map((error) => {
    const line = doc.line(Math.min(Math.max(1, error.line), doc.lines));
    // From the column to the end of the line, or the whole line where the column is its end.
    const at = Math.min(line.to, line.from + Math.max(0, error.column - 1));
    const from = at < line.to ? at : line.from;
    return { from, to: line.to, severity: error.severity ?? 'error', message: error.text };
  });
  // The first one marked is brought into sight, wherever the learner had scrolled to.
  const first = diagnostics[0];
  editor.dispatch(setDiagnostics(editor.state, diagnostics), ...(first ? [{
    effects: window.CodeEditor.EditorView.scrollIntoView(first.from, { y: 'center' }) }] : []));
}

// What the page's sentences call the version of SOURCE, by default the one on show, with a
// CAPITAL to begin one: a common mistake or a link's version is not the learner's.
function versionName(capital = false, source = learnerVersion?.source) {
  const name = learnerVersion?.variant && source === learnerVersion.source ?
    'the common mistake' : borrowed && source === borrowed.source ? borrowed.name : 'your version';
  return capital ? name[0].toUpperCase() + name.slice(1) : name;
}

// Which version the terminal and the step view run, in words.
function showVersionWords() {
  const whose = versionName(true);
  document.getElementById('version').textContent = learnerVersion === null ?
    'The program as written.' : learnerVersion.stepsRefused ? `${whose}, which the terminal ` +
    'runs; the step view cannot show it.' : `${whose}, which the terminal and the step view run.`;
}

// The source pane and the runs, for the learner's version or the program as written.
function showVersion(program) {
  document.getElementById('edit-original').hidden = learnerVersion === null;
  // Compare runs the version's step build.
  document.getElementById('compare').hidden = learnerVersion === null ||
    learnerVersion.stepsRefused;
  stopComparing();
  setCompareResult('');
  document.getElementById('compare-step').hidden = true;
  showVersionWords();
  showSourceText(learnerVersion?.source ?? null);
  const { example, data } = PROGRAMS.find((p) => p.name === program);
  // A run on show was of the version before: the view says why it is gone.
  const hadRun = shown !== null;
  prepareSteps(program, example ?? data);
  if (hadRun) {
    setStepStatus(`The view held a run of the version before; Step through steps ` +
      `${learnerVersion ? versionName() : 'the program as written'}.`);
  }
  start(program);
}

// Called as a program is chosen: it is shown as written, and the editor is closed.
function prepareEditing(program, written) {
  writtenSource = written;
  if (editedProgram !== program) {
    borrowed = null;
    ownState = null;
    ownVersion = null;
  }
  if (learnerVersion?.program !== program) {
    learnerVersion = null;
    document.getElementById('edit-original').hidden = true;
    document.getElementById('compare').hidden = true;
    document.getElementById('version').textContent = 'The program as written.';
  }
  setEditStatus(savedEdit(program) !== null ? 'Your edit of this program is kept: Edit opens it.' :
    '');
  closeEditor();
  showMistakes(program);
  editFromLink(program);
  mistakeFromLink(program);
}

function setUpEditing(currentProgram) {
  document.getElementById('edit').onclick = () => {
    if (document.getElementById('source-pane').classList.contains('editing')) closeEditor();
    else openEditor(currentProgram());
  };
  document.getElementById('edit-run').onclick = () => compileVersion(currentProgram(),
    editorText());
  document.getElementById('edit-reset').onclick = () => {
    if (editorText() !== writtenSource && !confirm('Reset puts the program as written in place ' +
      'of your edit, which is then lost. Reset?')) {
      return;
    }
    setEditorText(writtenSource);
    saveEdit(currentProgram(), writtenSource);
    showErrors([]);
    setEditStatus('The program as written is back in the editor.');
  };
  document.getElementById('edit-mine').onclick = () => backToMine(currentProgram());
  document.getElementById('edit-adopt').onclick = () => adoptBorrowed(currentProgram());
  document.getElementById('edit-original').onclick = () => {
    learnerVersion = null;
    showVersion(currentProgram());
    setEditStatus('The terminal and the step view run the program as written.');
  };
}

// A version in a link: its source compressed (deflate) and in base64url, up to LINK_EDIT
// characters, as much as a teacher's link can well carry.
const LINK_EDIT = 6000;
async function linkForm(source) {
  const stream = new Blob([source]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  const text = btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  return text.length <= LINK_EDIT ? text : null;
}

// The source a link's TEXT carries; a RangeError where it inflates past the server's limit of
// 64 KiB for a version, which is given up on as soon as it is past.
const SOURCE_BYTES = 64 * 1024;
async function fromLinkForm(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'))
    .getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > SOURCE_BYTES) {
      reader.cancel();
      throw new RangeError('over 64 KiB');
    }
    parts.push(value);
  }
  return new TextDecoder().decode(await new Blob(parts).arrayBuffer());
}

function versionLink(program) {
  return learnerVersion?.program === program ? learnerVersion.link : null;
}

function versionTooLong(program) {
  return learnerVersion?.program === program && learnerVersion.link === null;
}

// A version that a link brings (?edit=...): shown in the editor as it is, once the program's
// source is on show, apart from the learner's own edit, which it replaces only when they say
// so. A link to a step of the version (?input=...&step=N) has it compiled, to open at that
// step of the version's run; a link without one starts no compile.
let linkEdit = new URLSearchParams(location.search).get('edit');
async function editFromLink(program) {
  const text = linkEdit;
  linkEdit = null;
  if (text === null) return;
  let source;
  try {
    source = await fromLinkForm(text.slice(0, LINK_EDIT));
  } catch (error) {
    setEditStatus(error instanceof RangeError ? 'This link\'s version of the program is larger ' +
      'than the 64 KiB a version may have, and is not opened.' :
      'This link\'s version of the program cannot be read.');
    tryLinkInput();
    return;
  }
  if (program !== currentProgramName()) return;
  openEditor(program);
  // A reload of the page's own address brings the learner's own edit.
  if (editorText() !== source) {
    showBorrowed(program, source, 'this link\'s version', 'the link\'s version');
  }
  setEditStatus('This link brings a version of the program, in the editor: Run my version ' +
    'compiles and runs it' + (borrowed ? ', and Back to my version brings your own edit back.' :
    '.'));
  if (!LINK_QUERY.has('input')) return;
  const compiled = (await probeCompiling()) && (await compileVersion(program, source)).ok;
  if (program !== currentProgramName()) return;
  tryLinkInput();
  if (!compiled) {
    setEditStatus('This link is to a step of its version, which is not compiled here: the ' +
      'terminal and the step view run the program as written.');
  }
}

// For the page's tests: the editor's text.
window.editedText = editorText;

// For the page's tests, as window.steps(): compiles SOURCE as the program on show and, where it
// compiles, runs it.
window.compile = (source) => {
  const program = currentProgramName();
  openEditor(program);
  setEditorText(source);
  return compileVersion(program, source);
};
