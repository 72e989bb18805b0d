// Given to the test programs built as WebAssembly (--pre-js). Such a program
// sees the C library's own environment, not Node's, and its process id is
// always 42, so two of them running at once would share their temporary
// folders: TMPDIR is passed through, and CTest gives each program its own.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  if (process.env.TMPDIR) ENV["TMPDIR"] = process.env.TMPDIR;
});
