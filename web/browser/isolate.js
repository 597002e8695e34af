// A service worker for hosts that do not make the page cross-origin isolated: it answers each
// request for the page's own files with the file as the host sends it now, plus the headers
// that isolation needs. host.js registers it when the page is not isolated, and loads the page
// again once it is in charge.
//
// The page's own files are its index.html, build.json and the builds in b/, all in the folder
// of this worker. Every other request, to this origin or another, is left to the browser, and
// a page that the host serves at the page's address and that is not this page (no build named
// in it) makes the worker unregister itself: another site on the same host and port is not
// held by it. The files that name a build are fetched anew every time, never taken from the
// browser's cache, so that a host that was rebuilt is never answered with the page it had
// before.
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

const scope = new URL(self.registration.scope);

function ownPath(url) {
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const path = url.pathname.slice(scope.pathname.length);
  if (path === '' || path === 'index.html' || path === 'build.json' || path.startsWith('b/')) {
    return path;
  }
  return null;
}

// The policy that web/server/serve.mjs sends: scripts of the page's own files alone, and
// WebAssembly.
const PAGE_POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; " +
  "style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src 'none'; " +
  "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

function isolatedCopy(response) {
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  headers.set('Content-Security-Policy', PAGE_POLICY);
  return new Response(response.body, {
    status: response.status, statusText: response.statusText, headers,
  });
}

async function answer(request, path) {
  // A build's files never change under their name. The others are small and always fetched
  // anew: a host that dates a new file as old as the one it replaces would have the browser's
  // copy of the old one taken as still good.
  const response = path.startsWith('b/') ?
    await fetch(request) :
    await fetch(request.url, { cache: 'no-store', credentials: 'same-origin' });
  if (response.status === 0) return response;
  if ((path === '' || path === 'index.html') && response.ok) {
    const text = await response.clone().text();
    if (!/<meta name="build" content="[0-9a-f]+">/.test(text)) {
      // Not this page: whatever the host serves here now is none of this worker's business.
      await self.registration.unregister();
      return response;
    }
  }
  return isolatedCopy(response);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const path = ownPath(new URL(request.url));
  if (path === null) return;
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  event.respondWith(answer(request, path));
});
