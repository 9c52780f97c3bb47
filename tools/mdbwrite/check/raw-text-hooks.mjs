// Module hooks for dump.mjs: mdb-reader decodes all Jet3 text as code
// page 1252 (losing bytes that page leaves unassigned). This swaps its
// decoder for one that keeps every byte (as U+0000..U+00FF), so that
// dump.mjs can decode the bytes in the database's real code page.
export async function load(url, context, nextLoad) {
  if (url.endsWith("/mdb-reader/lib/node/dependencies/iconv-lite/index.js")) {
    return {
      format: "module",
      shortCircuit: true,
      source: 'export function decodeWindows1252(b) { return b.toString("latin1"); }',
    };
  }
  return nextLoad(url, context);
}
