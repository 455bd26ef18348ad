// Highlighting for markdown-it (and the site generators built on it):
// ```mrc and ```mirc blocks coloured by the engine, as kelvara-render
// --format html --fragment writes them; other languages are left to the
// next highlighter.
import { createKelvara } from './kelvara.mjs';

const LANGUAGES = new Set(['mrc', 'mirc']);

// The block's <pre> for a script: styles inline, or classes of the style
// sheet (Kelvara.styleSheet) with `classes`.
function fragmentOptions({ classes = false, cssPrefix = '', lineNumbers = false, lineStart, tabWidth, theme }) {
  return { format: 'html', fragment: true, classes, cssPrefix, lineNumbers, lineStart, tabWidth, theme };
}

// A markdown-it `highlight` function: options.kelvara (a Kelvara, or the
// package's own), options.next (the highlighter for other languages; by
// default none, and markdown-it escapes the block itself), and the fragment's
// options classes, cssPrefix, lineNumbers, lineStart, tabWidth and theme.
export async function highlighter(options = {}) {
  const kelvara = options.kelvara ?? (await createKelvara());
  return highlightWith(kelvara, options);
}

function highlightWith(kelvara, options) {
  const next = options.next ?? (() => '');
  const render = fragmentOptions(options);
  // Options the renderer refuses (a cssPrefix that would need escaping,
  // say) throw TypeError here, before any page is made.
  kelvara.render('', render);
  return (code, lang, attrs) =>
    LANGUAGES.has(String(lang).toLowerCase()) ? kelvara.render(code, render) : next(code, lang, attrs);
}

// As a markdown-it plug-in: md.use(markdownItKelvara, { kelvara, ... })
// with a Kelvara made beforehand; the highlighter that md had becomes the
// next one.
export function markdownItKelvara(md, options = {}) {
  if (!options.kelvara) throw new TypeError('kelvara: markdownItKelvara needs options.kelvara (await createKelvara())');
  md.options.highlight = highlightWith(options.kelvara, { next: md.options.highlight ?? undefined, ...options });
}
