// The npm package in Node, installed from its tarball: its answers against
// the native tool's on every corpus file, in memory mode (bytes), callback
// mode (a path) and over a Blob (the non-blocking reader), and how little
// callback mode reads.
import assert from "node:assert/strict";
import {
  closeSync,
  ftruncateSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { open } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";
import { pathToFileURL } from "node:url";

import {
  comparable,
  corpusFiles,
  expected,
  importDev,
  requireDev,
  sample,
  toolAnswers,
} from "./support.js";

const orvtype = await importDev("orvtype");
const { identify, identifyInstalled, load, NO_MATCH } = orvtype;

const FIELDS = ["code", "family", "variant", "name", "mime", "extension"];
// The tool says how far to trust an answer once it has the field.
const fieldsOf = (toolAnswer) => ("evidence" in toolAnswer ? [...FIELDS, "evidence"] : FIELDS);
const REQUESTS = [0xe300, 0x6100, 0x6800, 0x1410, 0x1400, 0x0800, 0x070d, 0x1200];

const KiB = 1024;
const GiB = 1024 * 1024 * 1024;

describe("the answers equal the native tool's", () => {
  const { own, shared } = corpusFiles();
  const sets = [
    ["tests/corpus", own],
    ["../shared/corpus", shared],
  ];
  for (const [name, files] of sets) {
    test(
      `every file of ${name}`,
      { skip: files.length === 0 && `${name} is absent` },
      async (t) => {
        const answers = toolAnswers(files);
        const installed = toolAnswers(files, [
          "--requests",
          REQUESTS.map((c) => "0x" + c.toString(16)).join(","),
        ]);
        for (const path of files) {
          const want = answers.get(path);
          const fields = fieldsOf(want);
          const bytes = readFileSync(path);
          const inMemory = await identify(bytes);
          const byPath = await identify(path);
          const byBlob = await identify(new Blob([bytes]));
          assert.equal(inMemory.mode, "memory", path);
          assert.equal(byPath.mode, "callback", path);
          assert.deepEqual(
            comparable(inMemory, fields),
            expected(want, fields),
            `${path} from bytes`,
          );
          assert.deepEqual(
            comparable(byPath, fields),
            expected(want, fields),
            `${path} from its path`,
          );
          // Over a Blob the last run makes exactly the reads of a direct call.
          assert.deepEqual(
            comparable(byBlob, [...fields, "reads", "bytesRead"]),
            comparable(byPath, [...fields, "reads", "bytesRead"]),
            `${path} from a Blob`,
          );

          const wantInstalled = installed.get(path);
          const installedFields = ["position", ...fieldsOf(wantInstalled)];
          const wantPosition = {
            ...expected(wantInstalled, installedFields),
            position: wantInstalled.position,
          };
          for (const input of [bytes, path]) {
            const got = await identifyInstalled(input, REQUESTS);
            assert.deepEqual(
              comparable(got, installedFields),
              wantPosition,
              `${path}: ${REQUESTS}`,
            );
          }
        }
        t.diagnostic(`${files.length} files`);
      },
    );
  }
});

test("slides.ppt is a PowerPoint 97 presentation from bytes, a path, a URL, a descriptor and a FileHandle", async () => {
  const path = sample("slides.ppt");
  const bytes = readFileSync(path);
  const fd = openSync(path, "r");
  const handle = await open(path, "r");
  try {
    for (const input of [
      bytes,
      bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length),
      path,
      pathToFileURL(path),
      fd,
      handle,
    ]) {
      const answer = await identify(input);
      assert.equal(answer.code, 0xe308);
      assert.equal(answer.name, "PowerPoint 97 presentation");
      assert.equal(answer.mime, "application/vnd.ms-powerpoint");
      assert.equal(answer.size, 458752);
    }
  } finally {
    closeSync(fd);
    await handle.close();
  }
});

test("callback mode reads a few kilobytes of a large presentation", async () => {
  const answer = await identify(sample("slides.ppt"));
  assert.equal(answer.code, 0xe308);
  assert.ok(
    answer.bytesRead <= 16 * KiB,
    `${answer.bytesRead} bytes read in ${answer.reads} reads`,
  );
});

test("a sparse 3 GiB PNG is identified from its first kilobytes, in a few reads", async (t) => {
  const folder = mkdtempSync(join(tmpdir(), "orvtype-js-"));
  try {
    const path = join(folder, "huge.png");
    writeFileSync(path, readFileSync(sample("orange.png")));
    const fd = openSync(path, "r+");
    try {
      // ftruncate: the rest is a hole, no disk blocks.
      ftruncateSync(fd, 3 * GiB);
    } finally {
      closeSync(fd);
    }
    const [want] = toolAnswers([path]).values();
    const answer = await identify(path);
    assert.deepEqual(comparable(answer, fieldsOf(want)), expected(want, fieldsOf(want)));
    assert.equal(answer.code, 0x6800);
    assert.equal(answer.size, 3 * GiB);
    assert.ok(
      answer.bytesRead <= 16 * KiB && answer.reads <= 8,
      `${answer.bytesRead} bytes in ${answer.reads} reads`,
    );
    t.diagnostic(`${answer.bytesRead} bytes in ${answer.reads} reads`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("an empty input and a list of no codes answer NO_MATCH", async () => {
  for (const answer of [await identify(new Uint8Array(0)), await identify(new Blob([]))]) {
    assert.deepEqual(comparable(answer, FIELDS), {
      code: NO_MATCH,
      family: null,
      variant: null,
      name: null,
      mime: null,
      extension: null,
    });
  }
  const none = await identifyInstalled(readFileSync(sample("orange.png")), []);
  assert.equal(none.position, null);
  assert.equal(none.code, NO_MATCH);
});

test("a failing read rejects the call with its error, and the next call is sound", async () => {
  const path = sample("slides.ppt");
  // Opened for writing only: fstat says a regular file, every read fails.
  const fd = openSync(path, "a");
  try {
    await assert.rejects(identify(fd), { code: "EBADF" });
  } finally {
    closeSync(fd);
  }
  await assert.rejects(identify(join(tmpdir(), "orvtype-no-such-file")), { code: "ENOENT" });
  assert.equal((await identify(path)).code, 0xe308);
});

test("inputs and codes that cannot be used are refused", async () => {
  await assert.rejects(identify({}), TypeError);
  await assert.rejects(identify(null), TypeError);
  await assert.rejects(identifyInstalled(new Uint8Array(4), [0x10000]), RangeError);
  await assert.rejects(identifyInstalled(new Uint8Array(4), 0xe300), TypeError);
  const sync = await load();
  // Without FileReaderSync a Blob is only read by the promise API.
  assert.throws(() => sync.identify(new Blob(["x"])), TypeError);
});

test("the synchronous calls and the table of types", async () => {
  const sync = await load();
  assert.equal(sync.identify(readFileSync(sample("orange.gif"))).code, 0x6200);
  const got = sync.identifyInstalled(sample("slides.ppt"), [0x6100, 0xe300]);
  assert.equal(got.position, 1);
  assert.equal(got.name, "PowerPoint presentation");
  // The exports map names the table of types too.
  const table = JSON.parse(readFileSync(requireDev.resolve("orvtype/types.json"), "utf8"));
  assert.equal(sync.types.length, table.types.length);
  const ppt = sync.describe(0xe308);
  assert.equal(ppt.hex, "0xE308");
  assert.equal(ppt.position, table.types.find((type) => type.code === "0xE308").position);
});
