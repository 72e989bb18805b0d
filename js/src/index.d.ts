/**
 * OrvType: tells what kind of file an input is, from its bytes alone, with
 * the library compiled to WebAssembly. The same module serves Node and
 * browsers; nothing is sent anywhere.
 */

/** How far to trust an answer. */
export type Evidence =
  /** fixed bytes that ordinary data seldom has */
  | "signature"
  /** a header or a grammar whose fields are checked */
  | "structure"
  /** rules that ordinary text or zeros often pass */
  | "weak";

/** One code of the table of types (types.json). */
export interface TypeInfo {
  /** The 16-bit type code: family in the high byte, variant in the low byte. */
  readonly code: number;
  /** The code as the tool writes it, e.g. "0xE308". */
  readonly hex: string;
  readonly family: string;
  readonly variant: string | null;
  /** A readable name, e.g. "PowerPoint 97 presentation". */
  readonly name: string;
  readonly mime: string | null;
  /** The usual file name extension, without the dot. */
  readonly extension: string | null;
  readonly evidence: Evidence;
  /** The code's first place in the library's default list, or null when only a host's own list can name it. */
  readonly position: number | null;
}

/** The answer for one input. */
export interface Identification {
  /** The type code found, or NO_MATCH (0xFFFF) when nothing matched or the input is empty. */
  code: number;
  /** The code as the tool writes it, e.g. "0xE308". */
  hex: string;
  /** The rest describe the code from the table of types; all null for NO_MATCH. */
  family: string | null;
  variant: string | null;
  name: string | null;
  mime: string | null;
  extension: string | null;
  evidence: Evidence | null;
  /** How the library read the input: the bytes in memory, or through the callback, read by read. */
  mode: "memory" | "callback";
  /** The input's size in bytes (the library sees at most its first 0x7FFFFFFF). */
  size: number;
  /** Callback mode: how many reads the library asked for; null in memory mode. */
  reads: number | null;
  /** Callback mode: how many bytes those reads delivered; null in memory mode. */
  bytesRead: number | null;
}

/** The answer of identifyInstalled: code and names are those of the requested code that matched. */
export interface InstalledIdentification extends Identification {
  /** The 0-based position in `codes` of the first code that the input matches, or null. */
  position: number | null;
}

/** A FileHandle of node:fs/promises, or anything else with a file descriptor. */
export interface HasFileDescriptor {
  readonly fd: number;
}

/**
 * What can be identified:
 * - bytes (a Uint8Array, a Buffer, any other view, an ArrayBuffer): memory mode;
 * - a Blob or a File: callback mode, reading only the slices the library asks for;
 * - in Node, a path, a file: URL, a file descriptor or a FileHandle: callback
 *   mode over positioned reads (a descriptor is left open and its position unmoved).
 */
export type Input =
  ArrayBufferView | ArrayBuffer | Blob | string | URL | number | HasFileDescriptor;

/** The answer of the library when nothing matched or the input is empty. */
export const NO_MATCH: 0xffff;

/**
 * Identifies an input against the library's own list of acceptable types.
 * Rejects when a path cannot be opened or a reader fails.
 */
export function identify(input: Input): Promise<Identification>;

/**
 * Checks an input against your own list of acceptable type codes, in your
 * order of preference (a code with variant 0, such as 0xE300, accepts any
 * variant of its family), and answers the first that matches.
 */
export function identifyInstalled(
  input: Input,
  codes: Iterable<number>,
): Promise<InstalledIdentification>;

/** The same calls without promises, once the module is loaded. */
export interface OrvType {
  /** Every code the library can answer or a host can request, in code order. */
  readonly types: readonly TypeInfo[];
  describe(code: number): TypeInfo | undefined;
  /**
   * As identify(), answered at once. A Blob can be read this way only where
   * FileReaderSync exists (in a worker); elsewhere this throws a TypeError.
   */
  identify(input: Input): Identification;
  identifyInstalled(input: Input, codes: Iterable<number>): InstalledIdentification;
}

/** Loads the WebAssembly module (once) and answers the synchronous calls. */
export function load(): Promise<OrvType>;
