// The page's host: the build that the page was loaded from, where its files are and whether the
// host has built a newer one since, and whether the host lets the page share memory with the
// programs' workers. It is the first of the page's own scripts, so that BUILD_BASE is there for
// every one after it.
'use strict';

// The folder of the page's build, which all its files come from: b/ID/ of the page's folder,
// where index.html names the build's ID, or the page's own folder as it is assembled.
const BUILD_BASE = new URL('.', document.currentScript.src).href;
const BUILD_ID = document.querySelector('meta[name="build"]')?.content ?? null;

// A page left open while the page is built again goes on running the build it was loaded
// with, whose files stay beside the new one's, so that it never mixes the two; once it finds
// that build.json names another build, it says so and offers to load the new one.
function checkBuild() {
  if (!BUILD_ID) return;
  fetch('build.json', { cache: 'no-store' })
    .then((response) => (response.ok ? response.json() : null))
    .then((build) => {
      const notice = document.getElementById('newer-build');
      if (!build || typeof build.id !== 'string' || build.id === BUILD_ID ||
          notice.childElementCount > 0) {
        return;
      }
      const text = document.createElement('p');
      text.textContent = 'The page has been built again since it was loaded. This tab goes ' +
        'on running the build it was loaded with. ';
      const reload = document.createElement('button');
      reload.type = 'button';
      reload.textContent = 'Load the new build';
      reload.onclick = () => location.reload();
      text.appendChild(reload);
      notice.appendChild(text);
    }, () => {});
}

// Shared memory needs a cross-origin isolated page. A host that does not send the two headers
// for it gets them from isolate.js, a service worker that adds them to the page's own files; it
// takes effect from the next load, so the page loads once more, once.
function isolated() {
  if (crossOriginIsolated) return Promise.resolve(true);
  const why = document.getElementById('why');
  const explain = (text) => {
    why.textContent = text;
    why.hidden = false;
    return false;
  };
  if (!window.isSecureContext || !('serviceWorker' in navigator)) {
    return Promise.resolve(explain('This page runs the programs with memory shared between the ' +
      'page and a worker, which browsers allow only on a cross-origin isolated page. This host ' +
      'does not send the headers for it, and the page cannot add them here: it needs https, or ' +
      'http on this machine (localhost). Serve it with node web/serve.mjs, or from a host that ' +
      'sends Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: ' +
      'require-corp.'));
  }
  if (sessionStorage.getItem('isolating') === '1') {
    sessionStorage.removeItem('isolating');
    return Promise.resolve(explain('This page needs a cross-origin isolated page, and the ' +
      'service worker that makes it so did not take effect. Serve it with node web/serve.mjs, ' +
      'or from a host that sends Cross-Origin-Opener-Policy: same-origin and ' +
      'Cross-Origin-Embedder-Policy: require-corp.'));
  }
  // A browser that blocks service workers may never answer.
  const notReady = new Promise((_, fail) => setTimeout(() => fail(new Error('no answer')), 10000));
  const ready = navigator.serviceWorker.register('isolate.js')
    .then(() => navigator.serviceWorker.ready);
  return Promise.race([ready, notReady])
    .then(() => {
      sessionStorage.setItem('isolating', '1');
      location.reload();
      return false;
    }, (error) => explain('The service worker that makes this page cross-origin isolated ' +
      'could not be started: ' + error.message));
}
