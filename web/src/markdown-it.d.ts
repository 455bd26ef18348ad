// Highlighting for markdown-it.
import type { Kelvara } from './core.js';

export interface HighlighterOptions {
  /** The Kelvara that colours (default: the package's own). */
  kelvara?: Kelvara;
  /** The highlighter for languages other than mrc and mirc. */
  next?: (code: string, lang: string, attrs: string) => string;
  /** Runs name the style sheet's classes (Kelvara.styleSheet) instead of inline styles. */
  classes?: boolean;
  /** Put before every class name. */
  cssPrefix?: string;
  /** A gutter of line numbers. */
  lineNumbers?: boolean;
}

/** A markdown-it `highlight` function for ```mrc and ```mirc blocks. */
export function highlighter(options?: HighlighterOptions): Promise<(code: string, lang: string, attrs: string) => string>;

/** The same as a markdown-it plug-in; the highlighter md had becomes `next`. */
export function markdownItKelvara(
  md: { options: { highlight?: ((code: string, lang: string, attrs: string) => string) | null } },
  options: HighlighterOptions & { kelvara: Kelvara },
): void;
