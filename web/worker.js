// Identifies the files the page hands over, one message each. In a worker
// the package reads a File with FileReaderSync, slice by slice, taking only
// the bytes the library asks for.
import { load } from "./orvtype/browser.js";

const ready = load();

self.addEventListener("message", async (event) => {
  const { id, file } = event.data;
  try {
    const orvtype = await ready;
    self.postMessage({ id, answer: orvtype.identify(file) });
  } catch (error) {
    self.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
});
