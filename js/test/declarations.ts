// Compiled (not run) by tsc --strict against the installed package: the
// declarations must describe the calls as the tests use them.
import {
  NO_MATCH,
  identify,
  identifyInstalled,
  load,
  type Evidence,
  type Identification,
  type InstalledIdentification,
  type OrvType,
  type TypeInfo,
} from "orvtype";

const bytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
const answer: Identification = await identify(bytes);
const code: number = answer.code;
const name: string | null = answer.name;
const evidence: Evidence | null = answer.evidence;
const mode: "memory" | "callback" = answer.mode;
const read: number | null = answer.bytesRead;

await identify(bytes.buffer);
await identify(new DataView(bytes.buffer));
await identify(new Blob([bytes]));
await identify("slides.ppt");
await identify(new URL("file:///slides.ppt"));
await identify(3);
await identify({ fd: 3 });

const mine: InstalledIdentification = await identifyInstalled(bytes, [0xe300, 0x6100]);
const position: number | null = mine.position;
await identifyInstalled(bytes, new Set([0x6800]));

const orvtype: OrvType = await load();
const now: Identification = orvtype.identify(bytes);
const types: readonly TypeInfo[] = orvtype.types;
const ppt: TypeInfo | undefined = orvtype.describe(0xe308);
const extension: string | null | undefined = ppt?.extension;
const noMatch: 0xffff = NO_MATCH;

// @ts-expect-error a list of codes is needed
await identifyInstalled(bytes);
// @ts-expect-error codes are numbers
await identifyInstalled(bytes, ["0xE300"]);
// @ts-expect-error the answer is a promise
identify(bytes).code;
// @ts-expect-error the table is read-only
orvtype.types.push(types[0]);

export { code, name, evidence, mode, read, position, now, extension, noMatch };
