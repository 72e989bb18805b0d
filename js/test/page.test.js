// The page in a real browser: Debian's Chromium, headless, driven through
// puppeteer-core, over the page served by Python's static file server. Files
// are picked with the keyboard through the file chooser and dropped through
// the page's own drop handler; the table must show the native tool's answers.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import {
  closeSync,
  ftruncateSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { after, before, test } from "node:test";

import { requireDev, sample, sourceDir, toolAnswers } from "./support.js";

const puppeteer = requireDev("puppeteer-core");
const site = process.env.ORVTYPE_WEB_SITE;
const chromium = process.env.ORVTYPE_CHROMIUM;
const python = process.env.ORVTYPE_PYTHON || "python3";
const types = new Map(
  JSON.parse(readFileSync(requireDev.resolve("orvtype/types.json"), "utf8")).types.map((type) => [
    type.code,
    type,
  ]),
);

const GiB = 1024 * 1024 * 1024;
const samples = readdirSync(join(sourceDir, "samples"))
  .sort()
  .map((name) => sample(name));

let scratch;
let server;
let origin;
const served = [];
let browser;
let page;
const requested = [];
const pageErrors = [];
let hugePng;

// Python's server on a free port: it prints the port once it listens.
function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(
      python,
      ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site],
      {
        stdio: ["ignore", "pipe", "pipe"],
      },
    );
    let output = "";
    const onData = (chunk) => {
      output += chunk;
      const found = /port (\d+)/.exec(output);
      if (found) {
        child.stdout.off("data", onData);
        resolve({ child, origin: `http://127.0.0.1:${found[1]}` });
      }
    };
    child.stdout.setEncoding("utf8").on("data", onData);
    // Its log of requests: every one must be for the site's own files.
    child.stderr
      .setEncoding("utf8")
      .on("data", (chunk) => served.push(...chunk.split("\n").filter(Boolean)));
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`http.server exited with ${code}: ${output}`)));
  });
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "orvtype-page-"));
  // A sparse PNG of 3 GiB: the image's bytes, then a hole.
  hugePng = join(scratch, "huge.png");
  writeFileSync(hugePng, readFileSync(sample("orange.png")));
  const fd = openSync(hugePng, "r+");
  ftruncateSync(fd, 3 * GiB);
  closeSync(fd);

  ({ child: server, origin } = await startServer());
  const profile = join(scratch, "profile");
  mkdirSync(profile);
  // On this kind of machine the network is closed: without the flags that
  // stop Chromium's own background traffic, it stalls on refused connections.
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args,
  });
  page = await browser.newPage();
  page.on("request", (request) => requested.push(request.url()));
  page.on("pageerror", (error) => pageErrors.push(error.message));
});

after(async () => {
  await browser?.close();
  server?.removeAllListeners("exit");
  server?.kill();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// What the table shows, row by row.
async function tableRows() {
  await page.waitForFunction(() => {
    const body = document.querySelector("#results tbody");
    return body.children.length > 0 && body.querySelector("tr.pending") === null;
  });
  return page.$$eval("#results tbody tr", (trs) =>
    trs.map((tr) => {
      const cells = Array.from(tr.children, (td) => td.textContent.trim());
      return {
        name: cells[0],
        state: tr.className,
        code: tr.dataset.code,
        type: cells[3],
        mime: cells[4],
        evidence: cells[5],
        reads: Number(tr.dataset.reads),
        bytesRead: Number(tr.dataset.bytesRead),
      };
    }),
  );
}

// The tool's answer as the table shows it.
function shown(toolAnswer) {
  const unidentified = toolAnswer.code === "0xFFFF";
  const evidence = unidentified
    ? "—"
    : (toolAnswer.evidence ?? types.get(toolAnswer.code).evidence);
  return {
    name: basename(toolAnswer.path),
    state: unidentified ? "unidentified" : evidence === "weak" ? "weak" : "identified",
    code: toolAnswer.code,
    type: unidentified ? "Not identified" : toolAnswer.name,
    mime: toolAnswer.mime ?? "—",
    evidence,
  };
}

function assertTableShows(rows, paths) {
  const answers = toolAnswers(paths);
  assert.deepEqual(
    rows.map(({ name, state, code, type, mime, evidence }) => ({
      name,
      state,
      code,
      type,
      mime,
      evidence,
    })),
    paths.map((path) => shown(answers.get(path))),
  );
}

async function clearTable() {
  await page.click("#clear");
  await page.waitForSelector("#empty", { visible: true });
}

// Files dropped as a person drops them: File objects read from disk, in a
// drop event that the page's own handler receives.
async function dropFiles(paths) {
  const source = await page.evaluateHandle(() => {
    const element = document.createElement("input");
    element.type = "file";
    element.multiple = true;
    element.hidden = true;
    document.body.append(element);
    return element;
  });
  await source.uploadFile(...paths);
  await page.evaluate((element) => {
    const transfer = new DataTransfer();
    for (const file of element.files) transfer.items.add(file);
    const target = document.getElementById("drop");
    for (const type of ["dragenter", "dragover", "drop"]) {
      target.dispatchEvent(
        new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }),
      );
    }
    element.remove();
  }, source);
}

async function screenshot(t, name, fullPage = true) {
  const folder = process.env.ORVTYPE_SCREENSHOTS || join(tmpdir(), "orvtype-page-screenshots");
  mkdirSync(folder, { recursive: true });
  const path = join(folder, `${name}.png`);
  await page.screenshot({ path, fullPage });
  t.diagnostic(`screenshot: ${path}`);
}

test("the page loads with its empty state", async (t) => {
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(`${origin}/`, { waitUntil: "load" });
  assert.equal(await page.$eval("#empty", (element) => element.hidden), false);
  await screenshot(t, "desktop-empty");
});

test("files picked with the keyboard get the tool's answers", async (t) => {
  // The picker is the first stop of the keyboard, and its focus is visible.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "pick");
  assert.notEqual(
    await page.$eval("#pick", (element) => getComputedStyle(element).outlineStyle),
    "none",
  );
  const chooserOpened = page.waitForFileChooser();
  // puppeteer asks Chromium to intercept the chooser on its session once
  // that call has begun: a round trip on the same session has it in place
  // before the key goes down.
  await page.evaluate(() => true);
  await page.keyboard.press("Enter");
  const chooser = await chooserOpened;
  await chooser.accept(samples);
  const rows = await tableRows();
  assertTableShows(rows, samples);
  const slides = rows.find((row) => row.name === "slides.ppt");
  assert.equal(slides.code, "0xE308");
  assert.ok(slides.bytesRead <= 16 * 1024, `slides.ppt: ${slides.bytesRead} bytes read`);
  await screenshot(t, "desktop-samples");
  await clearTable();
});

test("dropped files get the tool's answers, and a 3 GiB PNG costs a few reads", async (t) => {
  const paths = [...samples, hugePng];
  await dropFiles(paths);
  const rows = await tableRows();
  assertTableShows(rows, paths);
  const huge = rows.at(-1);
  assert.equal(huge.name, "huge.png");
  assert.equal(huge.code, "0x6800");
  assert.ok(
    huge.bytesRead <= 16 * 1024 && huge.reads <= 8,
    `${huge.bytesRead} bytes in ${huge.reads} reads`,
  );
  assert.equal(
    await page.$eval("#results tbody tr:last-child td:nth-child(2)", (td) => td.textContent),
    "3 GiB",
  );
  t.diagnostic(`huge.png: ${huge.bytesRead} bytes in ${huge.reads} reads`);
  await screenshot(t, "desktop-dropped");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  // The colours fade over: the picture is taken once they have.
  await page.waitForFunction(() => document.getAnimations().length === 0);
  await screenshot(t, "desktop-dropped-dark");
  await page.emulateMediaFeatures([]);
  await clearTable();
});

test("a file gone before it is read is listed as unreadable, and the next one is answered", async () => {
  const gone = join(scratch, "gone.png");
  writeFileSync(gone, readFileSync(sample("orange.png")));
  const source = await page.evaluateHandle(() => {
    const element = document.createElement("input");
    element.type = "file";
    element.multiple = true;
    document.body.append(element);
    return element;
  });
  await source.uploadFile(gone, sample("orange.gif"));
  // The browser learns a file's size when it is first asked for it.
  assert.equal(await source.evaluate((element) => element.files[0].size), 73);
  rmSync(gone);
  await page.evaluate((element) => {
    const transfer = new DataTransfer();
    for (const file of element.files) transfer.items.add(file);
    document.body.dispatchEvent(
      new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }),
    );
    element.remove();
  }, source);
  const [first, second] = await tableRows();
  assert.equal(first.state, "failed");
  assert.equal(first.type, "Could not be read");
  assert.equal(second.code, "0x6200");
  await clearTable();
});

test("on the page's own thread the package answers a File the same, without FileReaderSync", async () => {
  const path = sample("slides.ppt");
  const source = await page.evaluateHandle(() => {
    const element = document.createElement("input");
    element.type = "file";
    document.body.append(element);
    return element;
  });
  await source.uploadFile(path);
  const answer = await page.evaluate(async (element) => {
    const { identify } = await import(new URL("orvtype/browser.js", location.href).href);
    const result = await identify(element.files[0]);
    element.remove();
    return result;
  }, source);
  const [want] = toolAnswers([path]).values();
  assert.equal(answer.hex, want.code);
  assert.equal(answer.name, want.name);
  assert.equal(answer.mode, "callback");
});

test("on a phone's screen the page lists dropped files as cards", async (t) => {
  // A mobile viewport reloads the page.
  await page.setViewport({
    width: 390,
    height: 844,
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
  });
  await page.waitForSelector("#empty", { visible: true });
  await dropFiles(samples);
  assertTableShows(await tableRows(), samples);
  // No row is wider than the screen.
  const widest = await page.$$eval("#results tbody tr", (trs) =>
    Math.max(...trs.map((tr) => tr.getBoundingClientRect().right)),
  );
  assert.ok(widest <= 390, `a row reaches ${widest}px`);
  assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) <= 390);
  await screenshot(t, "phone-top", false);
  await page.$eval("#results-title", (heading) => heading.scrollIntoView());
  await screenshot(t, "phone-samples", false);
});

test("nothing but the page's own files was requested, and the page threw nothing", () => {
  assert.deepEqual(pageErrors, []);
  assert.ok(requested.length > 0);
  for (const url of requested) assert.ok(url.startsWith(`${origin}/`), url);
  const files = new Set([
    "/",
    "/style.css",
    "/favicon.svg",
    "/app.js",
    "/worker.js",
    "/orvtype/browser.js",
    "/orvtype/core.js",
    "/orvtype/orvtype-core.mjs",
    "/orvtype/orvtype-core.wasm",
    "/orvtype/types.json",
  ]);
  const requests = served.filter((line) => / "[A-Z]+ /.test(line));
  assert.ok(requests.length > 0);
  for (const line of requests) {
    const found = /"GET (\S+) HTTP\/1\.[01]" (200|304) /.exec(line);
    assert.ok(found && files.has(found[1]), line);
  }
});
