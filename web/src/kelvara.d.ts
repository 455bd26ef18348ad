// The package's entry for Node.
export {
  CATEGORIES,
  CATEGORY_NONE,
  Coloured,
  Displayed,
  Format,
  Kelvara,
  KelvaraDocument,
  KelvaraError,
  LineSpans,
  Look,
  MAX_LINE_START,
  MAX_SCRIPT_BYTES,
  MAX_THEME_BYTES,
  OutputKind,
  RenderOptions,
  Script,
  StyleSheetOptions,
  THEMES,
  ThemeLooks,
  ThemeName,
  colourHex,
} from './core.js';
import type { Kelvara } from './core.js';

/** A Kelvara ready to use, with the package's own module unless one is given. */
export function createKelvara(wasm?: BufferSource | WebAssembly.Module): Promise<Kelvara>;
