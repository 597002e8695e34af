// Runs one program in a Web Worker for the page, so that a read can block until the user has
// typed a line: message { program, control, bytes } starts PROGRAM.js with standard input in the
// shared memory that streams.js reads from. The worker reports { type: 'read' } when the program
// waits for input, { type: 'write', fd, bytes } for every write, and { type: 'exit', status }.
//
// A step run, { program, input, head, tailFrom, arguments, given }, starts PROGRAM.js, a
// program's instrumented build, with ARGUMENTS and with each of GIVEN as STEPS_GIVEN_<name> in
// its environment, on the whole of INPUT, drops what it writes, and reports { type: 'exit',
// status, steps, err } with the text of the steps it recorded (steps/steps.hpp): the first HEAD,
// and those from TAILFROM on when it is not -1; and the start of what it wrote to standard
// error.
self.onmessage = function (event) {
  var start = event.data;
  var stepping = start.input !== undefined;
  self.programInput = stepping ?
    { whole: start.input, err: new Uint8Array(4096), errLength: 0 } :
    { control: start.control, bytes: start.bytes };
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
    preRun: stepping ? [function () {
      ENV.STEPS_OUT = '/steps.json';
      ENV.STEPS_HEAD = String(start.head);
      ENV.STEPS_TAIL_FROM = String(start.tailFrom);
      // emscripten hands the environment over a character a byte, so a value goes as its UTF-8
      // bytes, one character each.
      for (var name in start.given) {
        var bytes = new TextEncoder().encode(start.given[name]);
        ENV['STEPS_GIVEN_' + name] = Array.from(bytes, function (b) {
          return String.fromCharCode(b);
        }).join('');
      }
    }] : [],
    onExit: end,
    // An abort has no exit status of its own; a crashing C program would end with SIGABRT.
    onAbort: function () { end(134); },
  };
  importScripts(start.program + '.js');
};
