// The package's entry for Node: the engine's module read from beside the
// package's sources, compiled once.
import { readFile } from 'node:fs/promises';
import { createKelvara as fromModule } from './core.mjs';

export {
  CATEGORIES,
  CATEGORY_NONE,
  Kelvara,
  KelvaraDocument,
  KelvaraError,
  MAX_LINE_START,
  MAX_SCRIPT_BYTES,
  MAX_THEME_BYTES,
  THEMES,
  colourHex,
} from './core.mjs';

const WASM_URL = new URL('../dist/kelvara.wasm', import.meta.url);
let compiled = null;

// A Kelvara ready to use; wasm (bytes or a WebAssembly.Module) in place of
// the package's own module.
export async function createKelvara(wasm) {
  if (wasm) return fromModule(wasm);
  compiled ??= readFile(WASM_URL).then((bytes) => WebAssembly.compile(bytes));
  return fromModule(await compiled);
}
