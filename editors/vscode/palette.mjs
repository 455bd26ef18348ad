// The token colours of package.json (contributes.configurationDefaults),
// from the palette generated from the engine's tables
// (editors/nvim/lua/kelvara/palette.lua): the engine's colours in light
// themes, the dark theme's in dark ones, for mIRC scripts only.
//   node palette.mjs           writes them into package.json
//   node palette.mjs --check   exits 1 when package.json differs
import { readFileSync, writeFileSync } from 'node:fs';

const here = new URL('.', import.meta.url);
const lua = readFileSync(new URL('../nvim/lua/kelvara/palette.lua', here), 'utf8');
const entry = /token = '(\w+)',\s*light = \{ fg = '(#[0-9A-F]{6})'([^}]*)\},\s*dark = \{ fg = '(#[0-9A-F]{6})'([^}]*)\}/g;
const light = {};
const dark = {};
const look = (fg, rest) => (rest.includes('bold = true') ? { foreground: fg, bold: true } : fg);
for (const m of lua.matchAll(entry)) {
  light[`${m[1]}:mirc`] = look(m[2], m[3]);
  dark[`${m[1]}:mirc`] = look(m[4], m[5]);
}
if (Object.keys(light).length !== 19) throw new Error(`palette.lua: ${Object.keys(light).length} categories read, not 19`);

// Themes by name: those with Light or Dark in it, and VS Code's own dark
// themes named otherwise.
const DARK_THEMES = '[*Dark*][Abyss][Monokai*][Red][Tomorrow Night Blue]';

const file = new URL('package.json', here);
const text = readFileSync(file, 'utf8');
const pkg = JSON.parse(text);
pkg.contributes.configurationDefaults = {
  'editor.semanticTokenColorCustomizations': {
    '[*Light*]': { enabled: true, rules: light },
    [DARK_THEMES]: { enabled: true, rules: dark },
  },
};
const wanted = JSON.stringify(pkg, null, 2) + '\n';
if (process.argv.includes('--check')) {
  if (wanted !== text) {
    console.error('editors/vscode/package.json: its token colours differ from the palette; run node editors/vscode/palette.mjs');
    process.exit(1);
  }
} else {
  writeFileSync(file, wanted);
}
