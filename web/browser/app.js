// The browser room (web/browser/): the page, which runs in the learner's browser. Its scripts use
// only the page's own files (these, and the drawer of the steps, steps/draw.js), the npm
// packages that the build puts into the page (xterm, and CodeMirror bundled as editor.js) and
// the programs' builds; nothing from web/server/ or web/build/. The build copies these files
// into the page's folder as they are.
//
// The page: an index of the eight programs, and for the chosen one a terminal that runs it, its
// source beside it, the guide's pictures of its technique, a step view of its runs and an editor
// for a version of the learner's own. Each part is a script of its own, which index.html loads
// in order and whose top-level names they all share; this one, the last, starts the page once
// the host lets it run the programs.
'use strict';

isolated().then((ready) => {
  if (!ready) return;
  sessionStorage.removeItem('isolating');
  listPrograms();
  setUpTerminal();
  setUpEditing(currentProgramName);
  setUpComparing(currentProgramName);
  setUpSteps(currentProgramName, handedInput);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') checkBuild();
  });
  // Another program: the address no longer carries the input of the one before.
  window.addEventListener('hashchange', () => {
    history.replaceState(null, '', location.pathname + location.hash);
    show(location.hash.slice(1));
  });
  show(location.hash.slice(1));
  tryInput();
});
