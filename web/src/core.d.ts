// The engine in WebAssembly, for any JavaScript host.

/** The output kinds of kelvara-render. */
export type OutputKind = 'runs' | 'html' | 'ansi' | 'rtf' | 'irc' | 'latex' | 'bbcode';

/** kelvara-render's built-in themes. */
export type ThemeName = 'light' | 'dark' | 'high-contrast';

/**
 * Lines as --line-range and --highlight-line take them, counted from 1:
 * "N:M", "N:" (to the end), ":M" (from the first), "N", "N:+K" (N and the
 * K lines after it), or a line's number; one span or several.
 */
export type LineSpans = string | number | Array<string | number>;

/** kelvara-render's options that apply to one script. */
export interface RenderOptions {
  /** The output kind (default: runs). */
  format?: OutputKind;
  /** A gutter of line numbers (not in runs); in html each number links to its line's anchor. */
  lineNumbers?: boolean;
  /** Only these lines of the script, cut from the whole script's colouring (not in runs). */
  lineRange?: LineSpans;
  /** html, ansi and latex: mark these lines with a background of their own. */
  highlightLine?: LineSpans;
  /** The number of the script's first line (default: 1; at most MAX_LINE_START). */
  lineStart?: number;
  /** Tabs shown as spaces to stops this many columns apart, 0 to 64; 0 keeps them (default: 0; latex: 8). Not in runs. */
  tabWidth?: number;
  /**
   * The categories shown in a theme: a built-in theme's name, or `{ text }` with a
   * theme file's contents (as kelvara-render --theme=FILE reads the file; at most
   * MAX_THEME_BYTES). html then
   * names its classes after the categories (prefix kv- unless cssPrefix). Runs keep
   * the engine's colours.
   */
  theme?: ThemeName | { text: string | Uint8Array };
  /** latex: a line longer than the page goes on below it (default: true); false lets it run past the page's edge. */
  wrap?: boolean;
  /** html: only the <pre> block, styles inline unless `classes`; latex: only the environment; bbcode: without the [code] wrapping. */
  fragment?: boolean;
  /** html fragment: runs name the style sheet's classes. */
  classes?: boolean;
  /**
   * html: put before every class name and line anchor. ASCII letters, digits, - and _,
   * with neither a digit nor - and a digit first; any other prefix throws TypeError.
   */
  cssPrefix?: string;
  /** html: the page's title (default: "standard input", as the renderer names a script from its standard input). */
  title?: string;
  /** ansi and irc: white paints the script's white background (ansi's default), none leaves the default colours to the reader (irc's default). */
  background?: 'white' | 'none';
  /** ansi: exact colours, or the nearest of the 256 or 16 palette entries (default: 24bit). */
  colors?: '24bit' | '256' | '16' | 256 | 16;
}

/** What --print-css writes depends on: the html page's style sheet, or with format latex the preamble's definitions. */
export type StyleSheetOptions = Pick<RenderOptions, 'cssPrefix' | 'lineNumbers' | 'theme' | 'highlightLine' | 'wrap'> & {
  format?: 'html' | 'latex';
};

/** A format of the coloured control: colours as #RRGGBB. */
export interface Format {
  color: string;
  background: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  strikeout: boolean;
}

/** A script coloured by the engine. */
export interface Coloured {
  /** The text as the engine read it: the script's bytes with every line end made CR LF. */
  text: Uint8Array;
  /** The index into `formats` of each byte of `text`. */
  indexes: Uint8Array;
  /** The formats; [0] is the unpainted default. */
  formats: Format[];
}

/** A script coloured as an editor shows it. */
export interface Displayed {
  /** The shown text: UTF-8 where well formed, else Windows-1252 byte by byte; line breaks CR LF. */
  text?: string;
  /** Two words per run of equal format: its end in UTF-16 units of `text` with each CR LF counted as one, and its index into `formats`. */
  runs: Uint32Array;
  formats: Format[];
}

/** The largest script taken, in bytes. */
export const MAX_SCRIPT_BYTES: number;

/** The largest theme file taken, in bytes (1 MiB, as kelvara-render takes them). */
export const MAX_THEME_BYTES: number;

/** The largest lineStart taken (kelvara-render takes larger ones: the module's numbers are 32-bit). */
export const MAX_LINE_START: number;

/** The built-in themes' names, as kelvara-render --list-themes lists them. */
export const THEMES: readonly ThemeName[];

/** A colour look: #RRGGBB colours, effects as bits (1 bold, 2 italic, 4 underline, 8 strikeout). */
export interface Look {
  color: string;
  background: string;
  effects: number;
}

/** A built-in theme: the default text's look, the gutter's colour, a marked line's background, each category's look by its name. */
export interface ThemeLooks {
  readonly name: ThemeName;
  readonly text: Readonly<Look>;
  readonly gutter: string;
  readonly highlight: string;
  readonly categories: Readonly<Record<string, Readonly<Look>>>;
}

/** Thrown when the module runs out of memory; the next call starts afresh. */
export class KelvaraError extends Error {}

/**
 * A script is a string (coloured as its UTF-8 bytes) or bytes (read as
 * the native loader reads a file: UTF-8 where well formed, else
 * Windows-1252). Options that the renderer refuses (a theme it cannot read among them) throw a TypeError.
 */
export type Script = string | Uint8Array | ArrayBuffer;

export class Kelvara {
  /** The output kinds' names, as the module lists them (format takes each). */
  readonly kinds: OutputKind[];
  /** The built-in themes' names, as the module lists them (the first is the engine's own colours). */
  readonly themes: ThemeName[];
  /** A built-in theme's looks as the module has them, or null for another name. */
  themeLooks(name: string): ThemeLooks | null;
  /** The colour depth that a colors value names, by the depth's own name ('24bit' for 'truecolor'), or null. */
  colorDepth(name: string): '24bit' | '256' | '16' | null;
  /** The colour depth that COLORTERM announces (undefined: not set), as kelvara-render takes it. */
  colorsForColorterm(colorterm: string | undefined): '24bit' | '256';
  /** kelvara-render's refusal of a --theme value that is neither a built-in theme's name nor a file's path, or null. */
  themeNameError(name: string): string | null;
  /** The document, byte for byte as kelvara-render writes it. */
  renderBytes(script: Script, options?: RenderOptions): Uint8Array;
  /** The document as a string (RTF is ASCII). */
  render(script: Script, options?: RenderOptions): string;
  /** The html page's style sheet alone, or the latex preamble's definitions, as --print-css writes them. */
  styleSheet(options?: StyleSheetOptions): string;
  /** The coloured control: text, the format of each byte, the formats. */
  colour(script: Script): Coloured;
  /**
   * The coloured script as an editor shows it; with `{ text: false }`, its runs and formats alone.
   * With `{ runs }`, the runs are written into that array when it has room (the result's
   * `runs` is then a view of it), so that an editor colouring on every change reuses its memory.
   */
  display(script: Script, options?: { text?: boolean; runs?: Uint32Array }): Displayed;
  /** A document coloured as it is edited: the text coloured whole now, then each edit recolours what it changes. */
  open(text: string): KelvaraDocument;
}

/** The engine's colour categories by number, as KelvaraDocument.categories gives them. */
export const CATEGORIES: readonly string[];
/** The category of text that no category paints. */
export const CATEGORY_NONE: number;

/**
 * A script's text and its colours, kept up to date across edits. Offsets
 * are UTF-16 units of the text as a JavaScript string; the colours are those
 * render() gives the same string.
 */
export class KelvaraDocument {
  /** The text's length in UTF-16 units. */
  readonly length: number;
  /** Replaces units [from, to) with insert; the units of the new text whose colours may have changed. */
  edit(from: number, to: number, insert?: string): { from: number; to: number };
  /** The category of each unit of [from, to) (default: the whole text), an index into CATEGORIES or CATEGORY_NONE. */
  categories(from?: number, to?: number): Uint8Array;
  /** Runs of [from, to): pairs of words, a run's end (a unit offset) and its index into formats. */
  spans(from?: number, to?: number): Uint32Array;
  /** The formats spans() indexes: the default first, then each category's. */
  readonly formats: Format[];
  /** Lets the document's memory in the module go. */
  close(): void;
}

/** #RRGGBB of a Windows COLORREF (0x00BBGGRR). */
export function colourHex(ref: number): string;

/** A Kelvara from the module's bytes or a compiled module. */
export function createKelvara(wasm: BufferSource | WebAssembly.Module): Promise<Kelvara>;
