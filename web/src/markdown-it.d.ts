// Highlighting for markdown-it.
import type { Kelvara, RenderOptions } from './core.js';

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
  /** The number of a block's first line (default: 1). */
  lineStart?: number;
  /** Tabs shown as spaces to stops this many columns apart (default: 0, tabs kept). */
  tabWidth?: number;
  /** The categories shown in a theme (classes then named after them: Kelvara.styleSheet({ theme }) gives their sheet). */
  theme?: RenderOptions['theme'];
}

/** A markdown-it `highlight` function for ```mrc and ```mirc blocks. */
export function highlighter(options?: HighlighterOptions): Promise<(code: string, lang: string, attrs: string) => string>;

/** The same as a markdown-it plug-in; the highlighter md had becomes `next`. */
export function markdownItKelvara(
  md: { options: { highlight?: ((code: string, lang: string, attrs: string) => string) | null } },
  options: HighlighterOptions & { kelvara: Kelvara },
): void;
