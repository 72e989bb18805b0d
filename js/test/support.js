// What the JavaScript tests share: where things are (CTest passes them in
// the environment), the package as a user installs it, and the native tool's
// answers to compare with.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the JavaScript tests through CTest`);
  return value;
}

export const tool = required("ORVTYPE_TOOL");
export const sourceDir = required("ORVTYPE_SOURCE_DIR");
export const consumerDir = required("ORVTYPE_JS_CONSUMER");
export const sample = (name) => join(sourceDir, "samples", name);

// Resolved by name from a project that has installed the package, through
// the package's exports, as `import ... from "orvtype"` resolves there.
export const requireDev = createRequire(join(consumerDir, "package.json"));
export const importDev = (name) => import(pathToFileURL(requireDev.resolve(name)).href);

function filesUnder(folder) {
  const files = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...filesUnder(path));
    else if (entry.isFile()) files.push(path);
  }
  return files.sort();
}

/** Every file of the repository's corpus and of the shared one, when that is present. */
export function corpusFiles() {
  const own = filesUnder(join(sourceDir, "tests/corpus/files"));
  const shared = process.env.ORVTYPE_SHARED_CORPUS;
  const sharedFiles =
    shared && existsSync(shared) && statSync(shared).isDirectory() ? filesUnder(shared) : [];
  return { own, shared: sharedFiles };
}

/** The tool's --json answers (with the given extra options), keyed by path. */
export function toolAnswers(paths, options = []) {
  const answers = new Map();
  const chunk = 200;
  for (let start = 0; start < paths.length; start += chunk) {
    let output;
    try {
      output = execFileSync(tool, ["--json", ...options, ...paths.slice(start, start + chunk)], {
        encoding: "utf8",
        maxBuffer: 64 * 1024 * 1024,
        stdio: ["ignore", "pipe", "pipe"],
      });
    } catch (error) {
      // Exit status 1: some inputs answered 0xFFFF; the output is complete.
      if (error.status !== 1) throw error;
      output = error.stdout;
    }
    for (const line of output.split("\n").filter(Boolean)) {
      const answer = JSON.parse(line);
      answers.set(answer.path, answer);
    }
  }
  return answers;
}

/** The fields of a package answer that the tool's JSON has too, by name. */
export function comparable(answer, fields) {
  return Object.fromEntries(fields.map((field) => [field, answer[field]]));
}

/** The tool's answer in the package's terms: the code as a number, the rest by field name. */
export function expected(toolAnswer, fields) {
  return Object.fromEntries(
    fields.map((field) => [
      field,
      field === "code" ? Number.parseInt(toolAnswer.code, 16) : toolAnswer[field],
    ]),
  );
}
