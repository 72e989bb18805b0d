// Prints the gzipped size of each file and of all of them together, and
// fails when the total is above the budget:  node size.mjs BUDGET FILE...
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { gzipSync } from "node:zlib";

const [budgetText, ...files] = process.argv.slice(2);
const budget = Number(budgetText);
if (!Number.isInteger(budget) || files.length === 0) {
  console.error("usage: node size.mjs BUDGET FILE...");
  process.exit(2);
}

let total = 0;
for (const file of files) {
  const bytes = readFileSync(file);
  const gzipped = gzipSync(bytes, { level: 9 }).length;
  total += gzipped;
  console.log(`${basename(file)}: ${bytes.length} bytes, ${gzipped} gzipped`);
}
const verdict = total <= budget ? "within" : "OVER";
console.log(`orvtype wasm size: ${total} bytes gzipped, ${verdict} the budget of ${budget}`);
process.exit(total <= budget ? 0 : 1);
