// Builds the example site: each .md file of docs/ becomes a page in the
// output folder (default _site/), its ```mrc blocks coloured by Kelvara
// with the style sheet's classes.
//   node build.mjs [OUTPUT_DIR]
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import MarkdownIt from 'markdown-it';
import { createKelvara } from 'kelvara';
import { markdownItKelvara } from 'kelvara/markdown-it';

const here = new URL('.', import.meta.url).pathname;
const out = process.argv[2] ?? join(here, '_site');
const cssPrefix = 'mrc-';

const kelvara = await createKelvara();
const md = new MarkdownIt();
md.use(markdownItKelvara, { kelvara, classes: true, cssPrefix });

mkdirSync(out, { recursive: true });
writeFileSync(join(out, 'kelvara.css'), kelvara.styleSheet({ cssPrefix }));
for (const name of readdirSync(join(here, 'docs')).filter((n) => n.endsWith('.md'))) {
  const body = md.render(readFileSync(join(here, 'docs', name), 'utf8'));
  const page = `<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>${basename(name, '.md')}</title>
<link rel="stylesheet" href="kelvara.css">
</head>
<body>
${body}</body>
</html>
`;
  writeFileSync(join(out, basename(name, '.md') + '.html'), page);
}
