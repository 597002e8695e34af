// The source pane's editor (CodeMirror, bundled as editor.js): the learner changes the program on
// show, and Run my version has the page's own server compile it (serve.mjs, POST /compile) into
// the terminal's build and the step view's, which the page then runs in place of the program as
// written, until Show the program as written. A class's compiles wait their turn on the server,
// and the status line says how many are ahead. The edit is kept in the page's local storage, a
// copy per program, so that a reload keeps it; Reset brings back the program as written. A host
// that compiles nothing, a static one, is told apart by its answer, and the pane says what
// editing needs there.
'use strict';

// The learner's version on show: { program, source, programUrl, stepsUrl, link, variant }, or
// null; link is the source in the form a link carries it, or null where it is too long for one.
// A common mistake is one of the copies in the page's own step build, variant K of it, which
// runs in the terminal too; a compiled version is its own builds' first copy, variant 0.
let learnerVersion = null;
let editor = null;
let editedProgram = null;
let writtenSource = ''; // the program as written, as the source pane shows it

function editKey(program) {
  return 'edit:' + program;
}

function setEditStatus(text) {
  document.getElementById('edit-status').textContent = text;
}

// The script that runs PROGRAM for KIND ('programUrl' or 'stepsUrl'): the learner's version
// where it is on show, else undefined, for the build as written.
function versionScript(program, kind) {
  return learnerVersion?.program === program ? learnerVersion[kind] : undefined;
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

function setEditorText(text) {
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
}

function makeEditor(text) {
  const { basicSetup, EditorView, EditorState, cpp, colours, lintGutter } = window.CodeEditor;
  editor = new EditorView({
    parent: document.getElementById('editor'),
    state: EditorState.create({
      doc: text,
      // Long lines wrap, so that a learner never has to scroll sideways to find an error.
      extensions: [basicSetup, cpp(), colours, lintGutter(), EditorView.lineWrapping,
        // A tab stop of its own, as a text box is, within the part that scrolls.
        EditorView.contentAttributes.of({ 'aria-label': 'The program\'s source, to edit',
          tabindex: '0' }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) saveEdit(editedProgram, update.state.doc.toString());
        })],
    }),
  });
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
const NO_COMPILER = 'This host compiles nothing: editing needs the page served by ' +
  'node web/serve.mjs, with emscripten\'s em++ on the same machine. All else works here.';

function openEditor(program) {
  const pane = document.getElementById('source-pane');
  editedProgram = program;
  const text = savedEdit(program) ?? learnerVersion?.source ?? writtenSource;
  if (!editor) makeEditor(text);
  else setEditorText(text);
  pane.classList.add('editing');
  document.getElementById('editor').hidden = false;
  document.getElementById('source').hidden = true;
  document.getElementById('edit').setAttribute('aria-pressed', 'true');
  for (const id of ['edit-run', 'edit-reset']) document.getElementById(id).hidden = false;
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
  for (const id of ['edit-run', 'edit-reset']) document.getElementById(id).hidden = true;
}

// Puts VERSION, { source, variant, ... }, on show as PROGRAM's learner's version, with BUILDS,
// { programUrl, stepsUrl }, and runs it.
async function putOnShow(program, version) {
  if (learnerVersion) {
    for (const url of [learnerVersion.programUrl, learnerVersion.stepsUrl]) {
      if (url.startsWith('blob:')) URL.revokeObjectURL(url);
    }
  }
  learnerVersion = { program, ...version, link: await linkForm(version.source) };
  if (editor) showErrors([]);
  closeEditor();
  showVersion(program);
  history.replaceState(null, '', addressOfStep());
}

// Puts MISTAKE's SOURCE on show, from the page's own step build, where it is built.
async function useBuiltVersion(program, source, mistake) {
  const built = BUILD_BASE + program + '-steps.js';
  await putOnShow(program, { source, programUrl: built, stepsUrl: built,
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

// The server's word on a compile that waits or runs, { place, ahead, seconds }, as the status
// line says it.
function queueWords(said) {
  const seconds = said.seconds ?? 0;
  const about = seconds < 90 ? `${Math.round(seconds)} s` : `${Math.round(seconds / 60)} min`;
  if (said.place === 0) return seconds < 1 ? 'Compiling your version…' :
    `Compiling your version: about ${about} to go.`;
  const ahead = said.ahead === 0 ? 'you are next' :
    `${said.ahead} ${said.ahead === 1 ? 'learner' : 'learners'} ahead of you`;
  return `Waiting for the compiler: ${ahead}` + (seconds < 1 ? '.' :
    `; your answer in about ${about}.`);
}

// While COMPILING, the promise of a compile's answer, asks the server every second where the
// compile is and shows it, as long as PROGRAM is on show.
async function showQueue(program, compiling) {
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
      setEditStatus(queueWords(said));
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
  setEditStatus('compiling…');
  const started = performance.now();
  let answer;
  let result;
  try {
    const compiling = fetch('/compile', { method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Compile-Client': compileClient() },
      body: JSON.stringify({ program, source }) });
    showQueue(program, compiling);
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
  if (!result.ok) {
    showErrors(result.errors);
    const [first] = result.errors;
    const more = result.errors.length > 1 ? ` (and ${result.errors.length - 1} more)` : '';
    setEditStatus(`Your version does not compile (${seconds} s)` +
      (first ? `: line ${first.line}: ${first.text}${more}` : '.'));
    return { ok: false, errors: result.errors };
  }
  const url = (text) => URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
  await putOnShow(program, { source, programUrl: url(result.program),
    stepsUrl: url(result.steps), variant: 0 });
  setEditStatus(`Compiled in ${seconds} s: the terminal and the step view run your version.`);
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

// The source pane and the runs, for the learner's version or the program as written.
function showVersion(program) {
  document.getElementById('edit-original').hidden = learnerVersion === null;
  document.getElementById('compare').hidden = learnerVersion === null;
  stopComparing();
  setCompareResult('');
  document.getElementById('compare-step').hidden = true;
  document.getElementById('version').textContent = learnerVersion === null ?
    'The program as written.' : 'Your version, which the terminal and the step view run.';
  showSourceText(learnerVersion?.source ?? null);
  const { example, data } = PROGRAMS.find((p) => p.name === program);
  prepareSteps(program, example ?? data);
  start(program);
}

// Called as a program is chosen: it is shown as written, and the editor is closed.
function prepareEditing(program, written) {
  writtenSource = written;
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
    setEditorText(writtenSource);
    saveEdit(currentProgram(), writtenSource);
    showErrors([]);
    setEditStatus('The program as written is back in the editor.');
  };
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

async function fromLinkForm(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  return new Response(stream).text();
}

function versionLink(program) {
  return learnerVersion?.program === program ? learnerVersion.link : null;
}

function versionTooLong(program) {
  return learnerVersion?.program === program && learnerVersion.link === null;
}

// An edit that a link brings (?edit=...): put in the editor once the program's source is on
// show, for the learner to run; a link starts no compile by itself.
let linkEdit = new URLSearchParams(location.search).get('edit');
function editFromLink(program) {
  const text = linkEdit;
  linkEdit = null;
  if (text === null) return;
  fromLinkForm(text.slice(0, LINK_EDIT)).then((source) => {
    if (program !== currentProgramName()) return;
    openEditor(program);
    setEditorText(source);
    setEditStatus('This link brings a version of the program: Run my version compiles and runs ' +
      'it.');
  }, () => setEditStatus('This link\'s version of the program cannot be read.'));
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
