// The page: files dropped anywhere or chosen with the button are handed to a
// worker that identifies them locally, and listed as they are answered.
const NO_MATCH = 0xffff;

const pick = document.getElementById("pick");
const input = document.getElementById("files");
const clear = document.getElementById("clear");
const empty = document.getElementById("empty");
const tableWrap = document.getElementById("table-wrap");
const rows = document.querySelector("#results tbody");
const status = document.getElementById("status");

const worker = new Worker(new URL("./worker.js", import.meta.url), { type: "module" });
const pending = new Map();
let nextId = 1;

const count = new Intl.NumberFormat("en");
const oneDecimal = new Intl.NumberFormat("en", { maximumFractionDigits: 1 });

function formatSize(bytes) {
  const units = ["bytes", "KiB", "MiB", "GiB", "TiB"];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0
    ? `${count.format(bytes)} ${bytes === 1 ? "byte" : "bytes"}`
    : `${oneDecimal.format(value)} ${units[unit]}`;
}

// A cell holds one value element: on a phone the cell is a line of its
// label and that value.
function cell(row, label, content, className) {
  const td = document.createElement("td");
  td.dataset.label = label;
  if (className) td.className = className;
  const value = document.createElement("span");
  value.className = "value";
  td.append(value);
  setValue(td, content);
  row.append(td);
  return td;
}

function setValue(td, ...content) {
  td.firstElementChild.replaceChildren(...content);
}

function badge(evidence) {
  const span = document.createElement("span");
  span.className = `evidence ${evidence}`;
  span.textContent = evidence;
  if (evidence === "weak")
    span.title = "Ordinary text or zeros often pass this test: treat it as a guess";
  return span;
}

function makeRow(file) {
  const id = nextId++;
  const row = document.createElement("tr");
  row.className = "pending";
  row.dataset.id = String(id);
  const name = cell(row, "Name", file.name || "(no name)", "name");
  name.title = file.name;
  cell(row, "Size", formatSize(file.size), "number").title = `${count.format(file.size)} bytes`;
  cell(row, "Code", "…", "code");
  cell(row, "Type", "Identifying…", "type");
  cell(row, "MIME type", "", "mime");
  cell(row, "Evidence", "", "evidence-cell");
  cell(row, "Bytes read", "", "number bytes-read");
  pending.set(id, row);
  worker.postMessage({ id, file });
  return row;
}

function showAnswer(row, answer) {
  row.className =
    answer.code === NO_MATCH ? "unidentified" : answer.evidence === "weak" ? "weak" : "identified";
  row.dataset.code = answer.hex;
  row.dataset.reads = String(answer.reads);
  row.dataset.bytesRead = String(answer.bytesRead);
  const [, , code, type, mime, evidence, read] = row.children;
  const reads = `${count.format(answer.reads)} ${answer.reads === 1 ? "read" : "reads"}`;
  setValue(code, answer.hex);
  setValue(type, answer.code === NO_MATCH ? "Not identified" : answer.name);
  setValue(mime, answer.mime ?? "—");
  setValue(evidence, answer.evidence ? badge(answer.evidence) : "—");
  const inReads = document.createElement("span");
  inReads.className = "reads";
  inReads.textContent = ` in ${reads}`;
  setValue(read, count.format(answer.bytesRead), inReads);
  read.title = `${count.format(answer.bytesRead)} bytes in ${reads}`;
}

function showError(row, message) {
  row.className = "failed";
  const [, , code, type, mime, evidence, read] = row.children;
  setValue(type, "Could not be read");
  type.title = message;
  for (const td of [code, mime, evidence, read]) setValue(td, "—");
}

function announce() {
  const total = rows.children.length;
  status.textContent =
    pending.size > 0
      ? `Identifying ${pending.size} of ${total} files…`
      : `${total} ${total === 1 ? "file" : "files"} identified`;
  document.body.classList.toggle("busy", pending.size > 0);
}

function addFiles(files) {
  const list = Array.from(files);
  if (list.length === 0) return;
  empty.hidden = true;
  tableWrap.hidden = false;
  clear.hidden = false;
  // The newest files come first, each batch in the order it was given.
  rows.prepend(...list.map(makeRow));
  announce();
}

worker.addEventListener("message", (event) => {
  const { id, answer, error } = event.data;
  const row = pending.get(id);
  if (row === undefined) return;
  pending.delete(id);
  if (answer) showAnswer(row, answer);
  else showError(row, error);
  announce();
});

// A worker that cannot start (no module workers, no WebAssembly) fails every file.
worker.addEventListener("error", (event) => {
  event.preventDefault();
  for (const row of pending.values()) showError(row, "this browser cannot run the identifier");
  pending.clear();
  announce();
});

pick.addEventListener("click", () => input.click());
input.addEventListener("change", () => {
  addFiles(input.files);
  input.value = "";
});

clear.addEventListener("click", () => {
  rows.replaceChildren();
  pending.clear();
  empty.hidden = false;
  tableWrap.hidden = true;
  clear.hidden = true;
  status.textContent = "The list is empty";
  pick.focus();
});

// Files may be dropped anywhere on the page.
let dragDepth = 0;
const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes("Files");
document.addEventListener("dragenter", (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  dragDepth += 1;
  document.body.classList.add("dragging");
});
document.addEventListener("dragover", (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "copy";
});
document.addEventListener("dragleave", () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) document.body.classList.remove("dragging");
});
document.addEventListener("drop", (event) => {
  event.preventDefault();
  dragDepth = 0;
  document.body.classList.remove("dragging");
  addFiles(event.dataTransfer?.files ?? []);
});
