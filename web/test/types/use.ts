// The declarations as a TypeScript user meets them: this file must compile.
import { CATEGORIES, CATEGORY_NONE, createKelvara, THEMES, type Coloured, type RenderOptions, type ThemeLooks, type ThemeName } from 'kelvara';
import { highlighter } from 'kelvara/markdown-it';

const kelvara = await createKelvara();
const options: RenderOptions = { format: 'html', fragment: true, classes: true, cssPrefix: 'k-' };
const page: string = kelvara.render('alias a halt', options);
const bytes: Uint8Array = kelvara.renderBytes(new Uint8Array([0x61]), { format: 'ansi', colors: '256' });
const lines: RenderOptions = { format: 'latex', lineRange: ['2:5', 9], highlightLine: '3:+1', lineStart: 0, tabWidth: 4 };
const dark: ThemeName = THEMES[1];
const looks: ThemeLooks | null = kelvara.themeLooks(kelvara.themes[1]);
const keyword: string | undefined = looks?.categories['keyword'].color;
const themed: string = kelvara.render('alias a halt', { ...lines, theme: dark }) + kelvara.render('', { theme: { text: 'base = dark' } });
const preamble: string = kelvara.styleSheet({ format: 'latex', theme: 'high-contrast' });
const coloured: Coloured = kelvara.colour(page);
const first: string = coloured.formats[coloured.indexes[0]].color;
const highlight: (code: string, lang: string, attrs: string) => string = await highlighter({ cssPrefix: 'k-' });
const doc = kelvara.open('alias a {\n}');
const changed: { from: number; to: number } = doc.edit(8, 8, ' halt');
const cat: number = doc.categories(changed.from, changed.to)[0];
const name: string = cat === CATEGORY_NONE ? 'none' : CATEGORIES[cat];
const spans: Uint32Array = doc.spans();
const colour: string = doc.formats[spans[1]].color;
doc.close();
console.log(name, colour, doc.length);
console.log(bytes.length, first, themed, preamble, highlight('', 'mrc', ''));
