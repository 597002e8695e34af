// Runs one program in a Web Worker for the page, so that a read can block until the user has
// typed a line: message { program, control, bytes } starts PROGRAM.js with standard input in the
// shared memory that streams.js reads from. The worker reports { type: 'read' } when the program
// waits for input, { type: 'write', fd, bytes } for every write, and { type: 'exit', status }.
self.onmessage = function (event) {
  var start = event.data;
  self.programInput = { control: start.control, bytes: start.bytes };
  var ended = false;
  function end(status) {
    if (!ended) {
      ended = true;
      postMessage({ type: 'exit', status: status });
    }
  }
  self.Module = {
    onExit: end,
    // An abort has no exit status of its own; a crashing C program would end with SIGABRT.
    onAbort: function () { end(134); },
  };
  importScripts(start.program + '.js');
};
