// The programs' standard streams, byte for byte, for their WebAssembly builds. Written for
// Debian 12's emscripten 3.1.6; linked in with --pre-js, so it runs in the module's own scope.
//
// emscripten's default streams are a terminal that writes a line at a time through
// console.log, decodes input as UTF-8, and loses output that does not end in a newline. Here
// the two terminal devices behind /dev/stdin, /dev/stdout and /dev/stderr get other stream
// operations before the streams are opened: under node they read and write the process's own
// file descriptors, synchronously, and report the system's errors as errno values; in the
// page's worker (web/browser/worker.js) they block on a SharedArrayBuffer that the page fills as the
// user types, and hand every write to the page as it is made. The tests compare every byte with
// the native programs, so a change in these internals (FS.registerDevice, FS.makedev,
// FS.ErrnoError, ERRNO_CODES) shows there first.

// A program that cannot get its memory as it starts under node (for instance under a low
// `ulimit -v`) ends as the native programs do when memory runs out: with the one line
// PROG: not enough memory and status 1, not with node's report of the error, which quotes the
// whole program's text. Whoever runs the build and handles an abort itself keeps its own way.
if (typeof process == 'object' && typeof process.versions == 'object' &&
    typeof process.versions.node == 'string' && !Module['onAbort']) {
  Module['onAbort'] = function (what) {
    if (runtimeInitialized) return;
    var reason = String(what && what.message !== undefined ? what.message : what);
    var name = Module['programName'] || 'program';
    var line = /out of memory|could not allocate memory|allocation failed/i.test(reason) ?
      name + ': not enough memory\n' :
      name + ': cannot start: ' + reason.split('\n')[0] + '\n';
    try { require('fs').writeSync(2, line); } catch (ignored) { /* nowhere to say it */ }
    process.exit(1);
  };
  // What the runtime says of its own before the program starts is held back, so that a failed
  // start gives the one line above; once the program runs, it goes to standard error.
  if (!Module['printErr']) {
    var heldBack = [];
    Module['printErr'] = function (text) {
      if (!runtimeInitialized) {
        heldBack.push(text);
        return;
      }
      heldBack.splice(0).forEach(function (held) { console.error(held); });
      console.error(text);
    };
  }
}

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
      typeof process.versions.node == 'string';
  var io = isNode ? nodeStreams() : workerStreams();
  // /dev/stdin and /dev/stdout lead to the first terminal, /dev/stderr to the second; the file
  // descriptor tells the streams apart.
  FS.registerDevice(FS.makedev(5, 0), io);
  FS.registerDevice(FS.makedev(6, 0), io);

  function errno(name) {
    return ERRNO_CODES[name] !== undefined ? ERRNO_CODES[name] : ERRNO_CODES['EIO'];
  }

  // A pause that blocks, for a descriptor that has nothing yet.
  var pause = new Int32Array(new SharedArrayBuffer(4));
  function wait(ms) {
    Atomics.wait(pause, 0, 0, ms);
  }

  function nodeStreams() {
    var fs = require('fs');
    // The process's own descriptors, unless whoever runs the build gives others for the three
    // streams (tests/web/run-cases.mjs does, to run many cases in one process).
    var fds = Module['nodeFds'] || [0, 1, 2];
    // As node exits, it restores the settings of every standard descriptor that was a terminal
    // when it started, and aborts with a stack trace of its own when that fails, as it does on a
    // terminal that has hung up, even one that hung up before the program looked. It leaves a
    // closed descriptor alone, so as the run ends, every standard descriptor that is no working
    // terminal is closed: for a pipe or a file that changes nothing, its bytes are written.
    if (!Module['nodeFds']) {
      var tty = require('tty');
      process.on('exit', function () {
        [0, 1, 2].forEach(function (fd) {
          if (tty.isatty(fd)) return;
          try { fs.closeSync(fd); } catch (ignored) { /* already closed */ }
        });
      });
    }
    return {
      read: function (stream, buffer, offset, length) {
        // A read of 0 bytes asks whether reading works at all, and must not wait.
        if (length === 0) return 0;
        for (;;) {
          try {
            return fs.readSync(fds[stream.fd], buffer, offset, length, null);
          } catch (e) {
            if (e.code === 'EAGAIN') { wait(5); continue; }
            if (e.code === 'EOF') return 0;
            throw new FS.ErrnoError(errno(e.code));
          }
        }
      },
      write: function (stream, buffer, offset, length) {
        for (;;) {
          try {
            return fs.writeSync(fds[stream.fd], buffer, offset, length);
          } catch (e) {
            if (e.code === 'EAGAIN') { wait(5); continue; }
            throw new FS.ErrnoError(errno(e.code));
          }
        }
      },
    };
  }

  // self.programInput, set up by web/browser/worker.js: `control` is an Int32Array over shared memory,
  // [bytes waiting, end of input, stopped], and `bytes` a Uint8Array over shared memory that
  // holds the bytes waiting. A step run has all its input at once in `whole`, and what it
  // writes goes nowhere, but for the start of standard error, kept in the bytes `err`, the first
  // `errLength` of them. Where it has `touched`, a function, it hears of each read, as 0, and
  // each write, as 2 to standard error and 1 to the rest: a comparison's run gives its program
  // std::cin, std::cout and std::cerr of its own, so that a byte that comes here has gone past
  // them.
  function workerStreams() {
    var input = self.programInput;
    var taken = 0;
    if (input.whole !== undefined) {
      return {
        read: function (stream, buffer, offset, length) {
          if (input.touched && length > 0) input.touched(0);
          var count = Math.min(length, input.whole.length - taken);
          buffer.set(input.whole.subarray(taken, taken + count), offset);
          taken += count;
          return count;
        },
        // What the program writes goes nowhere, but for a little of standard error, where it
        // says why it refused the input.
        write: function (stream, buffer, offset, length) {
          if (input.touched && length > 0) input.touched(stream.fd === 2 ? 2 : 1);
          if (stream.fd === 2) {
            var kept = Math.min(length, input.err.length - input.errLength);
            input.err.set(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, kept),
              input.errLength);
            input.errLength += kept;
          }
          return length;
        },
      };
    }
    return {
      read: function (stream, buffer, offset, length) {
        if (length === 0) return 0;
        var control = input.control;
        if (Atomics.load(control, 0) === 0) {
          // Tells the page that the program waits for input, then sleeps until it has some.
          postMessage({ type: 'read' });
          while (Atomics.load(control, 0) === 0 && Atomics.load(control, 1) === 0) {
            Atomics.wait(control, 0, 0, 1000);
          }
        }
        var waiting = Atomics.load(control, 0);
        if (waiting === 0) {
          // End of input, once: the next read waits again, as at a console.
          Atomics.store(control, 1, 0);
          return 0;
        }
        var count = Math.min(length, waiting - taken);
        buffer.set(input.bytes.subarray(taken, taken + count), offset);
        taken += count;
        if (taken === waiting) {
          taken = 0;
          Atomics.store(control, 0, 0);
          Atomics.notify(control, 0);
        }
        return count;
      },
      write: function (stream, buffer, offset, length) {
        // The heap that buffer views is signed; the page gets the bytes as they are, 0 to 255.
        var bytes = new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice();
        postMessage({ type: 'write', fd: stream.fd, bytes: bytes });
        return length;
      },
    };
  }
});
