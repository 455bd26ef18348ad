// Builds the web viewer from page/ with esbuild: dist/kelvara.html, one
// file that holds everything (the engine's module inlined), and
// dist/site/, the same page as a folder for a web server. Run after the
// module is in dist/kelvara.wasm (tools/web.sh build).
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { build } from 'esbuild';

const here = new URL('.', import.meta.url).pathname;
const dist = `${here}dist`;

async function bundle(entry) {
  const r = await build({
    entryPoints: [`${here}page/${entry}`],
    bundle: true,
    minify: true,
    format: 'iife',
    target: 'es2022',
    loader: { '.wasm': 'binary' },
    write: false,
    legalComments: 'none',
  });
  return r.outputFiles[0].text;
}

const template = readFileSync(`${here}page/page.html`, 'utf8');
const style = readFileSync(`${here}page/page.css`, 'utf8');

// The page with its policy, style sheet and script put in.
function page(policy, script) {
  return template
    .replace('/*CSP*/', () => policy)
    .replace('/*STYLE*/', () => style)
    .replace('<script>/*SCRIPT*/</script>', () => script);
}

// One file: the script inline, and a policy that lets no request leave it.
const inline = (await bundle('inline-entry.mjs')).replaceAll('</script', '<\\/script');
writeFileSync(
  `${dist}/kelvara.html`,
  page(
    "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'",
    `<script>${inline}</script>`,
  ),
);

// A folder: the script and the module as files of their own, fetched from
// the page's own server only.
mkdirSync(`${dist}/site`, { recursive: true });
writeFileSync(`${dist}/site/kelvara.js`, await bundle('folder-entry.mjs'));
copyFileSync(`${dist}/kelvara.wasm`, `${dist}/site/kelvara.wasm`);
writeFileSync(
  `${dist}/site/index.html`,
  page(
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; style-src 'unsafe-inline'",
    '<script src="kelvara.js" defer></script>',
  ),
);
