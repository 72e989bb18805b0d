// The package in browsers and workers: the module and the table of types
// are fetched from beside this file, which bundlers and static servers keep
// together. Nothing else is fetched.
import { NO_MATCH, createEngine, createPackage } from "./core.js";

async function instantiate(imports) {
  const response = await fetch(new URL("./orvtype-core.wasm", import.meta.url));
  if (!response.ok) throw new Error(`orvtype: orvtype-core.wasm: HTTP ${response.status}`);
  // Streaming compilation wants the server to say application/wasm.
  if (
    typeof WebAssembly.instantiateStreaming === "function" &&
    (response.headers.get("Content-Type") ?? "").startsWith("application/wasm")
  ) {
    return WebAssembly.instantiateStreaming(response, imports);
  }
  return WebAssembly.instantiate(await response.arrayBuffer(), imports);
}

async function start() {
  const response = await fetch(new URL("./types.json", import.meta.url));
  if (!response.ok) throw new Error(`orvtype: types.json: HTTP ${response.status}`);
  return createEngine(instantiate, await response.json());
}

const api = createPackage(start, () => null);

export { NO_MATCH };
export const { load, identify, identifyInstalled } = api;
