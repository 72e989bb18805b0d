// The package in Node: the module and the table of types come from the
// package's own folder, and paths and file descriptors are read in callback
// mode with positioned reads, so only the bytes the library asks for are read
// and a descriptor's own file position is left where it was.
import { closeSync, fstatSync, openSync, readFileSync, readSync } from "node:fs";
import { fileURLToPath } from "node:url";

import { NO_MATCH, createEngine, createPackage } from "./core.js";

// What a pipe, a terminal or a device delivers is read to its end (at most
// the 0x7FFFFFFF bytes the library can address) and identified from memory.
const MAX_BYTES = 0x7fffffff;
const CHUNK = 64 * 1024;

function readToEnd(fd) {
  const chunks = [];
  let total = 0;
  while (total < MAX_BYTES) {
    const chunk = Buffer.allocUnsafe(Math.min(CHUNK, MAX_BYTES - total));
    const got = readSync(fd, chunk, 0, chunk.length, null);
    if (got === 0) break;
    chunks.push(chunk.subarray(0, got));
    total += got;
  }
  return Buffer.concat(chunks, total);
}

function descriptorInput(fd, close) {
  const info = fstatSync(fd);
  if (info.isDirectory()) {
    close();
    throw Object.assign(new Error("orvtype: is a directory"), { code: "EISDIR" });
  }
  if (!info.isFile()) {
    try {
      return { bytes: readToEnd(fd), close };
    } catch (error) {
      close();
      throw error;
    }
  }
  const reader = {
    size: info.size,
    read(destination, position) {
      let done = 0;
      while (done < destination.length) {
        const got = readSync(fd, destination, done, destination.length - done, position + done);
        if (got === 0) break;
        done += got;
      }
      return done;
    },
  };
  return { reader, close };
}

function openInput(input) {
  if (typeof input === "string" || input instanceof URL) {
    const path = input instanceof URL ? fileURLToPath(input) : input;
    const fd = openSync(path, "r");
    return descriptorInput(fd, () => closeSync(fd));
  }
  // A descriptor, or a FileHandle of node:fs/promises: the caller's to close.
  const fd = typeof input === "number" ? input : input?.fd;
  if (Number.isInteger(fd) && fd >= 0) return descriptorInput(fd, () => {});
  return null;
}
openInput.accepts = "a path, a file URL, a file descriptor or a FileHandle";

const api = createPackage(() => {
  const wasm = readFileSync(new URL("./orvtype-core.wasm", import.meta.url));
  const types = JSON.parse(readFileSync(new URL("./types.json", import.meta.url), "utf8"));
  return createEngine((imports) => WebAssembly.instantiate(wasm, imports), types);
}, openInput);

export { NO_MATCH };
export const { load, identify, identifyInstalled } = api;
