// Runs one program in a Web Worker for the page, so that a read can block until the user has
// typed a line: message { program, control, bytes, wasm } starts PROGRAM.js, one of the page's
// own builds beside this file, with standard input in the shared memory that streams.js reads
// from. WASM, where given, is the module of a learner's version (compiled by serve.mjs) for the
// build to run in place of its own: it is run with the build's JavaScript, never any of its
// own, and only where it asks for nothing that the build does not give its own module. The
// worker reports { type: 'read' } when the program waits for input, { type: 'write', fd, bytes }
// for every write, and { type: 'exit', status }.
//
// A step run, { program, input, keep: { head, tailFrom, tail }, arguments, given, stop, pace,
// tailFrom, wasm }, starts PROGRAM.js (with WASM), a program's instrumented build, with
// ARGUMENTS and with each of GIVEN as STEPS_GIVEN_<name> in its environment, on the whole of
// INPUT, drops what it writes, reports { type: 'progress', steps } as the recorder counts the
// steps, and at the end { type: 'exit', status, steps, err } with the text of the steps it
// recorded (steps/steps.hpp): the first HEAD, and the last TAIL of those from TAILFROM on when it
// is not -1; and the start of what it wrote to standard error. STOP is an Int32Array over
// shared memory: once the page sets its first element, the run goes no further than its next
// count of steps, and sleeps there until the page's terminate() takes effect, which a browser
// may put off for seconds while code runs.
// PACE and TAILFROM are BigInt64Arrays over shared memory. A run without TAILFROM writes its
// count of steps into PACE as it goes. A run with it is one that follows such a run on the same
// input: the page sets TAILFROM's first element from -1 to where the tail starts once the run
// before has counted every step, and the recorder reads it at each count of steps; until then,
// the run waits at each count while it is less than two counts behind the one before, so that
// it is still before the tail when it learns where the tail starts.
// ENV, where given, is more of the environment (compare.hpp): STEPS_VARIANT picks one of the
// copies a build holds, in a step run and in the terminal's run alike, and a step run with
// STEPS_COMPARE reports each line of its comparison as { type: 'record', line } as it comes, and
// { type: 'bypass', fd } once, as its program first reads or writes the console itself, past
// the std::cin, std::cout and std::cerr that the comparison gives it.
self.onmessage = function (event) {
  var start = event.data;
  var stepping = start.input !== undefined;
  self.programInput = stepping ?
    { whole: start.input, err: new Uint8Array(4096), errLength: 0 } :
    { control: start.control, bytes: start.bytes };
  if (stepping && start.env && start.env.STEPS_COMPARE) {
    self.programInput.touched = function (fd) {
      self.programInput.touched = null;
      postMessage({ type: 'bypass', fd: fd });
    };
  }
  var ended = false;
  function end(status) {
    if (ended) return;
    ended = true;
    var message = { type: 'exit', status: status };
    if (stepping) {
      try {
        message.steps = FS.readFile('/steps.json', { encoding: 'utf8' });
      } catch (e) {
        message.steps = null;
      }
      var input = self.programInput;
      message.err = new TextDecoder().decode(input.err.subarray(0, input.errLength));
    }
    postMessage(message);
  }
  self.Module = {
    arguments: stepping ? start.arguments : [],
    preRun: [function () {
      for (var name in start.env) ENV[name] = start.env[name];
      if (!stepping) return;
      if (start.env && start.env.STEPS_COMPARE) {
        var record = '';
        FS.createDevice('/', start.env.STEPS_COMPARE.slice(1), null, function (byte) {
          if (byte !== 10) {
            record += String.fromCharCode(byte);
            return;
          }
          postMessage({ type: 'record', line: record });
          record = '';
        });
      }
      ENV.STEPS_OUT = '/steps.json';
      ENV.STEPS_HEAD = String(start.keep.head);
      ENV.STEPS_TAIL_FROM = String(start.keep.tailFrom);
      ENV.STEPS_TAIL = String(start.keep.tail);
      // The recorder's count of steps so far, a line at a time, goes to the page as it comes.
      var line = '';
      var every = 0n; // the steps between two counts
      FS.createDevice('/', 'progress', null, function (byte) {
        if (byte !== 10) {
          line += String.fromCharCode(byte);
          return;
        }
        var steps = BigInt(line);
        postMessage({ type: 'progress', steps: Number(steps) });
        line = '';
        every = every || steps;
        if (!start.tailFrom) {
          Atomics.store(start.pace, 0, steps);
        }
        while (start.tailFrom && Atomics.load(start.tailFrom, 0) < 0n &&
               steps + 2n * every > Atomics.load(start.pace, 0) && Atomics.load(start.stop, 0) === 0) {
          Atomics.wait(start.stop, 1, 0, 1);
        }
        if (Atomics.load(start.stop, 0) !== 0) Atomics.wait(start.stop, 1, 0);
      });
      ENV.STEPS_PROGRESS = '/progress';
      if (start.tailFrom) {
        // A read gives the tail's start and a newline once the page has set it, else nothing.
        var pending = [];
        FS.createDevice('/', 'control', function () {
          if (pending.length === 0) {
            var from = Atomics.load(start.tailFrom, 0);
            if (from < 0n) return null;
            pending = Array.from(from + '\n', function (c) { return c.charCodeAt(0); });
          }
          return pending.shift();
        }, null);
        ENV.STEPS_CONTROL = '/control';
      }
      // emscripten hands the environment over a character a byte, so a value goes as its UTF-8
      // bytes, one character each.
      for (var name in start.given) {
        var bytes = new TextEncoder().encode(start.given[name]);
        ENV['STEPS_GIVEN_' + name] = Array.from(bytes, function (b) {
          return String.fromCharCode(b);
        }).join('');
      }
    }],
    onExit: end,
    // An abort has no exit status of its own; a crashing C program would end with SIGABRT.
    onAbort: function () { end(134); },
  };
  if (start.wasm) self.Module.instantiateWasm = instantiateVersion(start.wasm);
  // A name of the page's builds alone, never a script from elsewhere.
  if (!/^[a-z]+(?:-[a-z]+)*$/.test(start.program)) throw new Error('no such build');
  importScripts(start.program + '.js');
};

// The build's way to start a module (emscripten's Module.instantiateWasm) for the version's
// module WASM: IMPORTS is what the build gives its own, and a module that asks for anything
// else is not started.
function instantiateVersion(wasm) {
  return function (imports, receive) {
    var module = new WebAssembly.Module(wasm);
    // Its own properties alone: `in` would find toString, constructor and the like.
    var own = Object.prototype.hasOwnProperty;
    var unknown = WebAssembly.Module.imports(module).filter(function (wanted) {
      return !(own.call(imports, wanted.module) && own.call(imports[wanted.module], wanted.name));
    });
    if (unknown.length > 0) {
      // Thrown outside the build, which would only log it and wait: the page hears it.
      setTimeout(function () {
        throw new Error('this version asks the browser for what the program as written does not');
      });
      return {};
    }
    receive(new WebAssembly.Instance(module, imports), module);
    return {};
  };
}
