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

// A page's second and later numbered blocks get line anchors of their own,
// named after the block (P2-L1, P3-L1, ...; mrc2-L1 without a prefix), so
// that no two blocks of a page share an id; the first keeps the renderer's
// (PL1). An anchor is found by its markup, id="PLn"><a href="#PLn", which
// no script's text can hold: a `<` of the text is written &lt;.
function blockAnchors(html, cssPrefix, block) {
  if (block < 2) return html;
  const named = `${cssPrefix || 'mrc'}${block}-`;
  const anchor = new RegExp(`id="${cssPrefix}L(\\d+)"><a href="#${cssPrefix}L\\1"`, 'g');
  return html.replace(anchor, (_, n) => `id="${named}L${n}"><a href="#${named}L${n}"`);
}

// As a markdown-it plug-in: md.use(markdownItKelvara, { kelvara, ... })
// with a Kelvara made beforehand; the highlighter that md had becomes the
// next one. With lineNumbers, the blocks of one page are counted (in its
// env) so that each has its own line anchors.
export function markdownItKelvara(md, options = {}) {
  if (!options.kelvara) throw new TypeError('kelvara: markdownItKelvara needs options.kelvara (await createKelvara())');
  md.options.highlight = highlightWith(options.kelvara, { next: md.options.highlight ?? undefined, ...options });
  if (!options.lineNumbers) return;
  const fence = md.renderer.rules.fence;
  md.renderer.rules.fence = (tokens, idx, opts, env, self) => {
    const html = fence(tokens, idx, opts, env, self);
    const lang = tokens[idx].info.trim().split(/\s+/)[0];
    if (!LANGUAGES.has(lang.toLowerCase())) return html;
    env.kelvaraBlocks = (env.kelvaraBlocks ?? 0) + 1;
    return blockAnchors(html, options.cssPrefix ?? '', env.kelvaraBlocks);
  };
}
