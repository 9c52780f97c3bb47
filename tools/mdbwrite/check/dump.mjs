// Dumps a table of a Jet database with mdb-reader, a reader independent
// of Kestrova's, so tests can check the fixture writer against it.
//
//   node dump.mjs FILE TABLE [--password P]   rows as TSV
//   node dump.mjs FILE --info [--password P]  tables, columns, password
//
// TSV: one line per row in stored order, fields joined by TAB, Null as
// \N, a backslash, TAB, CR and LF in text written \\ \t \r \n; long as
// decimal; date/time as YYYY-MM-DD HH:MM:SS (UTC, rounded to the second).
// Jet3 text is decoded in the code page the file's header names (932 or
// 1252), not in the 1252 that mdb-reader assumes.
import { register } from "node:module";
import fs from "node:fs";

register("./raw-text-hooks.mjs", import.meta.url);
const { default: MDBReader } = await import("mdb-reader");

const HIGH_1252 = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030,
  0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f, 0x90, 0x2018, 0x2019, 0x201c,
  0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d,
  0x17e, 0x178,
];

function rc4(key, data) {
  const s = [...Array(256).keys()];
  for (let i = 0, j = 0; i < 256; i++) {
    j = (j + s[i] + key[i % key.length]) & 255;
    [s[i], s[j]] = [s[j], s[i]];
  }
  const out = Buffer.from(data);
  for (let n = 0, i = 0, j = 0; n < out.length; n++) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    [s[i], s[j]] = [s[j], s[i]];
    out[n] ^= s[(s[i] + s[j]) & 255];
  }
  return out;
}

function jet3CodePage(buffer) {
  if (buffer[0x14] !== 0) return null; // Jet4 and later: UCS-2
  const masked = rc4([0xc7, 0xda, 0x39, 0x6b], buffer.subarray(0x18, 0x18 + 126));
  return masked.readUInt16LE(0x3c - 0x18);
}

function makeDecoder(codePage) {
  if (codePage === null) return (s) => s;
  if (codePage === 932) {
    const decoder = new TextDecoder("shift_jis");
    return (s) => decoder.decode(Buffer.from(s, "latin1"));
  }
  if (codePage === 1252 || codePage === 0) {
    return (s) =>
      [...s]
        .map((c) => {
          const b = c.charCodeAt(0);
          return b >= 0x80 && b < 0xa0 ? String.fromCodePoint(HIGH_1252[b - 0x80]) : c;
        })
        .join("");
  }
  throw new Error(`code page ${codePage} not supported`);
}

function pad(n, width = 2) {
  return String(n).padStart(width, "0");
}

function formatValue(value, decode) {
  if (value === null || value === undefined) return "\\N";
  if (value instanceof Date) {
    const d = new Date(Math.round(value.getTime() / 1000) * 1000);
    return (
      `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ` +
      `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`
    );
  }
  if (typeof value === "string") {
    return decode(value)
      .replace(/\\/g, "\\\\")
      .replace(/\t/g, "\\t")
      .replace(/\r/g, "\\r")
      .replace(/\n/g, "\\n");
  }
  if (Buffer.isBuffer(value)) return value.toString("hex").toUpperCase();
  return String(value);
}

const args = process.argv.slice(2);
let password;
const rest = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--password") password = args[++i];
  else rest.push(args[i]);
}
if (rest.length !== 2) {
  process.stderr.write("usage: node dump.mjs FILE (TABLE | --info) [--password P]\n");
  process.exit(2);
}
const [file, what] = rest;
const buffer = fs.readFileSync(file);
const decode = makeDecoder(jet3CodePage(buffer));
const reader = new MDBReader(buffer, { password });
const rawNames = reader.getTableNames();

if (what === "--info") {
  const tables = rawNames.map((raw) => {
    const table = reader.getTable(raw);
    return {
      name: decode(raw),
      rowCount: table.rowCount,
      columns: table.getColumns().map((c) => ({ name: decode(c.name), type: c.type, size: c.size })),
    };
  });
  const pw = reader.getPassword();
  process.stdout.write(
    JSON.stringify({ password: pw === null ? null : decode(pw), tables }, null, 1) + "\n",
  );
} else {
  const raw = rawNames.find((n) => decode(n) === what);
  if (raw === undefined) {
    process.stderr.write(`no table ${what}\n`);
    process.exit(1);
  }
  const table = reader.getTable(raw);
  const names = table.getColumnNames();
  const lines = table
    .getData()
    .map((row) => names.map((n) => formatValue(row[n], decode)).join("\t") + "\n");
  process.stdout.write(lines.join(""));
}
