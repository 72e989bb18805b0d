// The part of the package that Node and the browsers share: the library's
// two entry points over the WebAssembly module, in memory mode (a movable
// block from the library's own GlobalAlloc, holding the bytes and one
// nonzero end byte) and in callback mode (the module's bridge callback,
// served here by a reader that delivers exactly the bytes the library asks
// for).
import createOrvTypeModule from "./orvtype-core.mjs";

/** The answer of the library when nothing matched or the input is empty. */
export const NO_MATCH = 0xffff;

// Positions are signed 32-bit: the library sees at most the first
// 0x7FFFFFFF bytes of an input, as it does of a file it opens itself.
const MAX_POSITION = 0x7fffffff;
// A request list answers positions 0 to 0xFFFE; 0xFFFF means no match.
const MAX_REQUESTS = 0xffff;

const OP_OPEN = 1;
const OP_READ = 2;
const OP_SEEK = 4;
const OP_CLOSE = 5;
const GMEM_MOVEABLE_ZEROINIT = 0x0042;
const END_BYTE = 0xff;

const hex = (code) => "0x" + code.toString(16).toUpperCase().padStart(4, "0");

/**
 * The table of types (the parsed types.json) as records keyed by number.
 * Keys this version does not know are left out.
 */
function readTypes(json) {
  if (json === null || typeof json !== "object" || !Array.isArray(json.types)) {
    throw new TypeError("orvtype: types.json has no list of types");
  }
  const types = json.types.map((entry) =>
    Object.freeze({
      code: Number.parseInt(entry.code, 16),
      hex: entry.code,
      family: entry.family,
      variant: entry.variant ?? null,
      name: entry.name,
      mime: entry.mime ?? null,
      extension: entry.extension ?? null,
      evidence: entry.evidence,
      position: entry.position ?? null,
    }),
  );
  return Object.freeze(types);
}

function describe(byCode, code) {
  const type = code === NO_MATCH ? undefined : byCode.get(code);
  return {
    code,
    hex: hex(code),
    family: type?.family ?? null,
    variant: type?.variant ?? null,
    name: type?.name ?? null,
    mime: type?.mime ?? null,
    extension: type?.extension ?? null,
    evidence: type?.evidence ?? null,
  };
}

function requestCodes(codes) {
  if (codes === null || typeof codes !== "object" || !(Symbol.iterator in codes)) {
    throw new TypeError("orvtype: the codes must be an iterable of type codes");
  }
  const list = Array.from(codes, (code) => {
    if (!Number.isInteger(code) || code < 0 || code > 0xffff) {
      throw new RangeError(`orvtype: ${String(code)} is not a 16-bit type code`);
    }
    return code;
  });
  if (list.length > MAX_REQUESTS) {
    throw new RangeError(`orvtype: at most ${MAX_REQUESTS} codes can be requested`);
  }
  return list;
}

/** The bytes of an ArrayBuffer or of any view of one, without a copy. */
export function bytesOf(input) {
  if (input instanceof Uint8Array) return input;
  if (ArrayBuffer.isView(input)) {
    return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  }
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (typeof SharedArrayBuffer !== "undefined" && input instanceof SharedArrayBuffer) {
    return new Uint8Array(input);
  }
  return null;
}

/** A reader over bytes in memory. */
export function bytesReader(bytes) {
  return {
    size: bytes.length,
    read(destination, position) {
      const part = bytes.subarray(position, position + destination.length);
      destination.set(part);
      return part.length;
    },
  };
}

/**
 * A reader over a Blob for code that may block: FileReaderSync, which
 * exists in workers. Each read takes only the slice asked for.
 */
export function blobReaderSync(blob) {
  if (typeof FileReaderSync !== "function") return null;
  const reader = new FileReaderSync();
  return {
    size: blob.size,
    read(destination, position) {
      const slice = blob.slice(position, position + destination.length);
      const part = new Uint8Array(reader.readAsArrayBuffer(slice));
      destination.set(part);
      return part.length;
    },
  };
}

/**
 * Answers for a Blob where nothing may block (a page's main thread, Node):
 * the library runs over the slices read so far; at the first read it asks
 * for that is not among them, the reader fails that read and every later
 * one, the call's answer is set aside, the slice is read, and the call runs
 * again. The library's reads depend only on the bytes it is given, so the
 * last run, which found every slice it asked for, is the call it would have
 * made over the Blob itself, and the slices read are exactly its reads.
 */
export async function identifyBlobAsync(engine, blob, codes) {
  const slices = [];
  for (;;) {
    let missing = null;
    const reader = {
      size: blob.size,
      read(destination, position) {
        if (missing !== null) return -1;
        const end = Math.min(position + destination.length, blob.size);
        let done = position;
        // The slices never overlap: each one was read because the run before
        // found no slice holding its first missing byte.
        for (const slice of slices) {
          if (slice.start <= done && done < slice.start + slice.bytes.length) {
            const part = slice.bytes.subarray(done - slice.start, end - slice.start);
            destination.set(part, done - position);
            done += part.length;
            if (done === end) break;
          }
        }
        if (done < end) {
          missing = { start: done, end };
          return -1;
        }
        return end - position;
      },
    };
    const answer = engine.identifyWith(reader, codes);
    if (missing === null) return answer;
    const next = slices.find((slice) => slice.start > missing.start);
    const end = Math.min(missing.end, next ? next.start : missing.end);
    const bytes = new Uint8Array(await blob.slice(missing.start, end).arrayBuffer());
    if (bytes.length === 0)
      throw new Error("orvtype: the Blob delivered fewer bytes than its size");
    slices.push({ start: missing.start, bytes });
    slices.sort((a, b) => a.start - b.start);
  }
}

/**
 * Instantiates the module. `instantiate(imports)` compiles the module's
 * bytes with those imports and answers WebAssembly.instantiate's result.
 */
export async function createEngine(instantiate, typesJson) {
  const types = readTypes(typesJson);
  const byCode = new Map(types.map((type) => [type.code, type]));
  const clients = new Map();
  let nextClient = 1;

  let failInstantiate;
  const failed = new Promise((_, reject) => {
    failInstantiate = reject;
  });
  const module = await Promise.race([
    createOrvTypeModule({
      instantiateWasm(imports, receive) {
        Promise.resolve()
          .then(() => instantiate(imports))
          .then((result) => receive(result.instance, result.module), failInstantiate);
        return {};
      },
      // The bridge callback of the module: one stream operation of a call in
      // callback mode. Nothing may be thrown through the library: a reader's
      // exception fails the operation and is raised once the call is over.
      orvStream(handle, op, buffer, count) {
        const client = clients.get(handle);
        if (client === undefined) return op === OP_OPEN ? 0 : -1;
        try {
          switch (op) {
            case OP_OPEN:
              return handle;
            case OP_READ:
              return client.read(buffer, count);
            case OP_SEEK:
              return client.seek(
                new DataView(module.HEAPU8.buffer).getInt32(buffer >>> 0, true),
                count,
              );
            case OP_CLOSE:
              return 0;
            default:
              return -1;
          }
        } catch (error) {
          client.failure ??= { error };
          return -1;
        }
      },
      print() {},
      printErr() {},
    }),
    failed,
  ]);

  const callback = module._orvjs_callback();

  // Calls the library: the default list when codes is null, else the host's.
  function ask(memory, streamCallback, codes) {
    if (codes === null) return module._ORVGetFileType(0, 0, memory, streamCallback);
    const list = module._malloc(Math.max(4, codes.length * 4));
    if (list === 0) throw new RangeError("orvtype: no memory for the request list");
    try {
      const view = new DataView(module.HEAPU8.buffer, list >>> 0, codes.length * 4);
      codes.forEach((code, index) => {
        view.setUint16(index * 4, 4, true);
        view.setUint16(index * 4 + 2, code, true);
      });
      return module._ORVGetFileTypeInstalled(0, 0, list, codes.length * 4, memory, streamCallback);
    } finally {
      module._free(list);
    }
  }

  function result(answer, codes, details) {
    if (codes === null) return { ...describe(byCode, answer), ...details };
    const position = answer === NO_MATCH ? null : answer;
    const code = position === null ? NO_MATCH : codes[position];
    return { position, ...describe(byCode, code), ...details };
  }

  // Callback mode over a reader { size, read(destination, position) }. Like
  // a file, the stream can be positioned beyond its end, where reads deliver
  // nothing.
  function identifyWith(reader, codes) {
    const size = Math.min(reader.size, MAX_POSITION);
    const client = {
      position: 0,
      reads: 0,
      bytesRead: 0,
      failure: undefined,
      read(buffer, count) {
        client.reads += 1;
        if (count <= 0 || client.position >= size) return 0;
        const wanted = Math.min(count, size - client.position);
        const start = buffer >>> 0;
        const destination = module.HEAPU8.subarray(start, start + wanted);
        const got = reader.read(destination, client.position);
        if (!(got >= 0)) return -1;
        client.position += got;
        client.bytesRead += got;
        return got;
      },
      seek(offset, origin) {
        const base = origin === 0 ? 0 : origin === 1 ? client.position : origin === 2 ? size : NaN;
        const target = base + offset;
        if (!(target >= 0 && target <= MAX_POSITION)) return -1;
        client.position = target;
        return target;
      },
    };
    const handle = nextClient;
    nextClient = nextClient >= MAX_POSITION ? 1 : nextClient + 1;
    clients.set(handle, client);
    let answer;
    try {
      answer = ask(handle, callback, codes);
    } finally {
      clients.delete(handle);
    }
    if (client.failure !== undefined) throw client.failure.error;
    return result(answer, codes, {
      mode: "callback",
      size: reader.size,
      reads: client.reads,
      bytesRead: client.bytesRead,
    });
  }

  // Memory mode: the bytes in a movable block, then the end byte. An input
  // too large for the module's memory is read through the callback instead.
  function identifyBytes(bytes, codes) {
    const size = Math.min(bytes.length, MAX_POSITION);
    const block = module._GlobalAlloc(GMEM_MOVEABLE_ZEROINIT, size + 1);
    if (block === 0) return identifyWith(bytesReader(bytes), codes);
    let answer;
    try {
      const start = module._GlobalLock(block) >>> 0;
      module.HEAPU8.set(bytes.subarray(0, size), start);
      module.HEAPU8[start + size] = END_BYTE;
      module._GlobalUnlock(block);
      answer = ask(block, 0, codes);
    } finally {
      module._GlobalFree(block);
    }
    return result(answer, codes, {
      mode: "memory",
      size: bytes.length,
      reads: null,
      bytesRead: null,
    });
  }

  return {
    types,
    describe: (code) => byCode.get(code),
    requestCodes,
    identifyWith,
    identifyBytes,
  };
}

const isBlob = (input) => typeof Blob === "function" && input instanceof Blob;

/**
 * The package's functions over an engine that `start()` makes once, on
 * first use. `openInput(input)` answers { reader, close } for the inputs
 * only one environment has (paths and file descriptors in Node), or null.
 */
export function createPackage(start, openInput) {
  // A module that failed to load (say, a fetch that failed) is tried again
  // on the next call.
  let started = null;
  const engine = () =>
    (started ??= start().catch((error) => {
      started = null;
      throw error;
    }));

  function identifyNow(core, input, codes) {
    const bytes = bytesOf(input);
    if (bytes !== null) return core.identifyBytes(bytes, codes);
    if (isBlob(input)) {
      const reader = blobReaderSync(input);
      if (reader === null) {
        throw new TypeError(
          "orvtype: a Blob is read synchronously only in a worker (FileReaderSync); " +
            "use identify(), which answers a promise",
        );
      }
      return core.identifyWith(reader, codes);
    }
    const opened = openInput(input);
    if (opened === null) {
      throw new TypeError(
        "orvtype: the input must be a Uint8Array, an ArrayBuffer, a Blob" +
          (openInput.accepts ? `, ${openInput.accepts}` : ""),
      );
    }
    try {
      return opened.bytes !== undefined
        ? core.identifyBytes(opened.bytes, codes)
        : core.identifyWith(opened.reader, codes);
    } finally {
      opened.close();
    }
  }

  async function identifySoon(input, codes) {
    const core = await engine();
    if (isBlob(input) && typeof FileReaderSync !== "function") {
      return identifyBlobAsync(core, input, codes);
    }
    return identifyNow(core, input, codes);
  }

  return {
    async load() {
      const core = await engine();
      return Object.freeze({
        types: core.types,
        describe: core.describe,
        identify: (input) => identifyNow(core, input, null),
        identifyInstalled: (input, codes) => identifyNow(core, input, requestCodes(codes)),
      });
    },
    identify: (input) => identifySoon(input, null),
    async identifyInstalled(input, codes) {
      return identifySoon(input, requestCodes(codes));
    },
  };
}
