// The web viewer: a script opened from a file, dropped, pasted or given in
// the link, shown in an editor with the engine's colours, re-coloured as it
// is edited, copied, downloaded and shared.
import { Annotation, EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, keymap, lineNumbers, drawSelection } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { gotoLine, search, searchKeymap } from '@codemirror/search';
import { createKelvara } from '../src/core.mjs';
import { fromLink, toLink, LINK_KEY } from './share.mjs';
import { looksLikeText } from './text.mjs';

// The largest script the page opens: the engine colours a few megabytes a
// second in the page, and the editor holds the text twice.
export const PAGE_MAX_BYTES = 32 * 1024 * 1024;

const $ = (id) => document.getElementById(id);

function sizeText(n) {
  return n >= 1 << 20 ? `${(n / (1 << 20)).toFixed(1)} MiB` : n >= 1024 ? `${(n / 1024).toFixed(1)} KiB` : `${n} bytes`;
}

function showMessage(text) {
  const m = $('message');
  m.textContent = text;
  m.hidden = !text;
}

// The renderer's built-in themes (kelvara-render --print-css --theme=NAME),
// as the module has them: for each, the text and background of the
// editor and the look of each colour that the engine's tables paint
// (categories that share a colour in the tables share a look); null for
// the first, the engine's own colours.
function colourThemes(kelvara) {
  const [tables, ...others] = kelvara.themes.map((name) => kelvara.themeLooks(name));
  const themes = { [tables.name]: null };
  for (const t of others) {
    const looks = new Map();
    const bold = new Set();
    for (const [name, look] of Object.entries(t.categories)) {
      const painted = tables.categories[name].color;
      looks.set(painted, look.color);
      if (look.effects & 1) bold.add(painted);
    }
    themes[t.name] = { text: t.text.color, background: t.text.background, looks, bold };
  }
  return themes;
}

// Class names for the engine's formats, each defined once in the page's
// style sheet: a colour that is the control's default (unpainted text and
// the default background) is left to the page's theme, or to the colour
// theme's editor colours. In a colour theme each painted colour shows as
// the theme's look of it.
class FormatClasses {
  #names = new Map();
  #sheet;
  #theme = null;
  constructor(styleElement) {
    this.#sheet = styleElement.sheet;
  }
  // A colour theme of colourThemes(), or null: every class is made anew.
  setTheme(theme) {
    this.#theme = theme;
    this.#names.clear();
    while (this.#sheet.cssRules.length) this.#sheet.deleteRule(0);
  }
  // One class name per format of the table; '' for the default format.
  of(formats) {
    const dflt = formats[0];
    const theme = this.#theme;
    return formats.map((f, k) => {
      if (k === 0) return '';
      const key = `${f.color}-${f.background}-${+f.bold}${+f.italic}${+f.underline}${+f.strikeout}`;
      let name = this.#names.get(key);
      if (!name) {
        name = `kf${this.#names.size}`;
        this.#names.set(key, name);
        const rules = [];
        if (f.color !== dflt.color) rules.push(`color:${theme?.looks.get(f.color) ?? f.color}`);
        if (f.background !== dflt.background) rules.push(`background:${f.background}`);
        if (f.bold || theme?.bold.has(f.color)) rules.push('font-weight:bold');
        if (f.italic) rules.push('font-style:italic');
        const lines = [f.underline && 'underline', f.strikeout && 'line-through'].filter(Boolean);
        if (lines.length) rules.push(`text-decoration:${lines.join(' ')}`);
        this.#sheet.insertRule(`.${name}{${rules.join(';')}}`, this.#sheet.cssRules.length);
      }
      return name;
    });
  }
}

// The colours of the document: runs as Kelvara.display gives them, and the
// class of each format index.
const setColours = StateEffect.define();
// Marks the transaction that replaces the document with an opened script.
const opened = Annotation.define();

function colouring(kelvara, classes) {
  // The runs of each change go into one of two arrays in turn, touched
  // before (fresh memory costs about a millisecond a keystroke in a 270 KB
  // script): the state before the change keeps its runs while the new
  // ones are written.
  const spare = [new Uint32Array(0), new Uint32Array(0)];
  let turn = 0;
  // The editor's text with CR LF line breaks, as the module's loader reads
  // a script: the module then takes it as it is, with no copy.
  const colourWhole = (doc) => {
    const text = doc.sliceString(0, doc.length, '\r\n');
    turn ^= 1;
    const d = kelvara.display(text, { text: false, runs: spare[turn] });
    if (d.runs.length > spare[turn].length) spare[turn] = new Uint32Array(d.runs.length + (d.runs.length >> 2));
    return { runs: d.runs, classes: classes.of(d.formats) };
  };
  // An edited script is a document in the module (kelvara.open), made at
  // its first edit (a script only read costs nothing more) and recoloured
  // edit by edit from then on; the marks read its colours for the lines
  // shown alone. Each transaction gives a new value, so that the marks are
  // made again.
  const ofDocument = (edited) => ({ edited, classes: classes.of(edited.formats) });
  const colour = (doc, value) => (value?.edited ? ofDocument(value.edited) : colourWhole(doc));
  const edit = (value, tr) => {
    if (!value.edited) return ofDocument(kelvara.open(tr.state.doc.toString()));
    // Each change in the positions of the text as the changes before it
    // left it.
    tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
      value.edited.edit(fromB, fromB + (toA - fromA), inserted.toString());
    });
    return { ...value };
  };
  const field = StateField.define({
    create: (state) => colourWhole(state.doc),
    update(value, tr) {
      for (const e of tr.effects) {
        if (!e.is(setColours)) continue;
        if (value.edited && e.value.edited !== value.edited) value.edited.close();
        return e.value;
      }
      if (!tr.docChanged) return value;
      try {
        return edit(value, tr);
      } catch {
        // A document the module could not keep: the whole text coloured.
        value.edited?.close();
        return colourWhole(tr.state.doc);
      }
    },
  });
  // Marks for the visible lines only: a long script is drawn as fast as a
  // short one.
  const marks = ViewPlugin.fromClass(
    class {
      constructor(view) {
        this.decorations = this.build(view);
      }
      update(u) {
        if (u.docChanged || u.viewportChanged || u.startState.field(field) !== u.state.field(field))
          this.decorations = this.build(u.view);
      }
      build(view) {
        const value = view.state.field(field);
        const ranges = [];
        for (const { from, to } of view.visibleRanges) {
          if (value.edited) this.add(ranges, value.edited.spans(from, to), 0, from, to, value.classes);
          else this.add(ranges, value.runs, this.first(value.runs, from), from, to, value.classes);
        }
        return Decoration.set(ranges, true);
      }
      // The first run that ends after from.
      first(runs, from) {
        let lo = 0, hi = runs.length / 2;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (runs[2 * mid] <= from) lo = mid + 1;
          else hi = mid;
        }
        return lo;
      }
      // Marks of runs from the k-th on, within [from, to).
      add(ranges, runs, k, from, to, names) {
        for (; k < runs.length / 2; k++) {
          const start = k ? runs[2 * k - 2] : from;
          if (start >= to) break;
          const name = names[runs[2 * k + 1]];
          if (name) ranges.push(Decoration.mark({ class: name }).range(Math.max(start, from), Math.min(runs[2 * k], to)));
        }
      }
    },
    { decorations: (v) => v.decorations },
  );
  return { field, marks, colour };
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// Puts text (and html, where given) on the clipboard from a user's action.
function copy(text, html) {
  const put = (e) => {
    e.clipboardData.setData('text/plain', text);
    if (html) e.clipboardData.setData('text/html', html);
    e.preventDefault();
  };
  document.addEventListener('copy', put, { once: true, capture: true });
  const done = document.execCommand('copy');
  document.removeEventListener('copy', put, { capture: true });
  return done;
}

function baseName(name) {
  return name.replace(/\.[^.]*$/, '') || 'script';
}

export async function startViewer(wasm) {
  const kelvara = await createKelvara(wasm);
  const classes = new FormatClasses($('formats'));
  const { field, marks, colour } = colouring(kelvara, classes);
  const colourThemeTable = colourThemes(kelvara);
  // The colours menu: the engine's own, then each theme by its name.
  for (const [k, name] of Object.keys(colourThemeTable).entries()) {
    const label = k ? `${name[0].toUpperCase()}${name.slice(1)} colours` : 'Engine colours';
    $('colours').append(new Option(label, name));
  }

  // The script shown: its name, and its bytes as opened until it is edited
  // (after an edit, the editor's text in UTF-8 is the script).
  const current = { name: 'untitled.mrc', bytes: new Uint8Array(0), edited: false };
  const scriptBytes = () =>
    current.edited ? new TextEncoder().encode(view.state.doc.sliceString(0, view.state.doc.length, '\r\n')) : current.bytes;

  const view = new EditorView({
    parent: $('editor'),
    state: EditorState.create({
      doc: '',
      extensions: [
        lineNumbers(),
        history(),
        drawSelection(),
        search({ top: true }),
        keymap.of([
          { key: 'Mod-g', run: gotoLine, preventDefault: true },
          ...searchKeymap,
          ...historyKeymap,
          ...defaultKeymap,
        ]),
        field,
        marks,
        EditorView.updateListener.of((u) => {
          if (!u.docChanged || u.transactions.some((t) => t.annotation(opened))) return;
          current.edited = true;
          // How long a keystroke takes to be coloured and drawn.
          if (performance.getEntriesByName('kelvara-key', 'mark').length)
            requestAnimationFrame(() => {
              performance.measure('kelvara-keystroke', 'kelvara-key');
              performance.clearMarks('kelvara-key');
            });
        }),
      ],
    }),
  });
  view.dom.addEventListener('keydown', () => performance.mark('kelvara-key'), { capture: true });

  // Shows bytes as the script `name`, coloured as the native viewer colours
  // the same file.
  function open(name, bytes) {
    performance.mark('kelvara-open');
    const d = kelvara.display(bytes);
    current.name = name;
    current.bytes = bytes;
    current.edited = false;
    view.dispatch({
      changes: { from: 0, to: view.state.doc.length, insert: d.text },
      effects: setColours.of({ runs: d.runs, classes: classes.of(d.formats) }),
      annotations: opened.of(true),
      selection: { anchor: 0 },
      scrollIntoView: true,
    });
    $('name').textContent = name;
    document.title = `${name} - Kelvara`;
    showMessage('');
    requestAnimationFrame(() => performance.measure('kelvara-shown', 'kelvara-open'));
  }

  function openChecked(name, bytes) {
    if (bytes.length > PAGE_MAX_BYTES) {
      showMessage(`${name} is ${sizeText(bytes.length)}: the page opens scripts of up to ${sizeText(PAGE_MAX_BYTES)}.`);
      return;
    }
    if (!looksLikeText(bytes)) {
      showMessage(`${name} is not a text file: it holds control bytes that scripts do not, so it was not opened.`);
      return;
    }
    try {
      open(name, bytes);
    } catch (e) {
      showMessage(`${name} could not be coloured: ${e.message}`);
    }
  }

  // Files and links are read asynchronously: each open asked for takes a
  // number, and a read that ends after a newer open was asked for is
  // dropped, so that the script shown is the last one asked for.
  let lastAsked = 0;
  const ask = () => ++lastAsked;

  async function openFile(file) {
    const asked = ask();
    if (file.size > PAGE_MAX_BYTES) {
      showMessage(`${file.name} is ${sizeText(file.size)}: the page opens scripts of up to ${sizeText(PAGE_MAX_BYTES)}.`);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (asked === lastAsked) openChecked(file.name, bytes);
  }

  async function openLink() {
    const hash = location.hash;
    if (!hash.startsWith(LINK_KEY)) return false;
    const asked = ask();
    try {
      const bytes = await fromLink(hash.slice(LINK_KEY.length), PAGE_MAX_BYTES);
      if (asked === lastAsked) openChecked('shared.mrc', bytes);
    } catch (e) {
      if (asked === lastAsked) showMessage(`The link's script could not be read: ${e.message}.`);
    }
    return true;
  }

  $('file').addEventListener('change', (e) => {
    if (e.target.files[0]) openFile(e.target.files[0]);
    e.target.value = '';
  });
  $('open').addEventListener('click', () => $('file').click());
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    const file = e.dataTransfer.files[0];
    if (file) openFile(file);
  });
  // A paste outside the editor opens the pasted text as a script; inside
  // it, it is an edit like any other.
  document.addEventListener('paste', (e) => {
    if (view.dom.contains(e.target)) return;
    const text = e.clipboardData.getData('text/plain');
    if (!text) return;
    e.preventDefault();
    ask();
    openChecked('pasted.mrc', new TextEncoder().encode(text));
  });

  $('copy-html').addEventListener('click', () => {
    const bytes = scriptBytes();
    const html = kelvara.render(bytes, { format: 'html', fragment: true });
    copy(view.state.doc.toString(), html);
    showMessage('Copied with its colours.');
  });
  $('copy-text').addEventListener('click', () => {
    copy(view.state.doc.toString());
    showMessage('Copied as plain text.');
  });
  $('copy-link').addEventListener('click', async () => {
    const link = location.href.split('#')[0] + LINK_KEY + (await toLink(scriptBytes()));
    window.history.replaceState(null, '', link);
    $('link').value = link;
    copy(link);
    showMessage('The link to this script was copied.');
  });
  const kinds = { html: 'text/html', rtf: 'application/rtf', irc: 'text/plain' };
  for (const kind of Object.keys(kinds)) {
    $(`save-${kind}`).addEventListener('click', () => {
      const options = kind === 'html' ? { format: kind, title: current.name } : { format: kind };
      download(`${baseName(current.name)}.${kind}`, kelvara.renderBytes(scriptBytes(), options), kinds[kind]);
    });
  }

  const themes = ['light', 'dark'];
  const setTheme = (t) => {
    document.documentElement.dataset.theme = t;
    $('theme').textContent = t === 'dark' ? 'Light page' : 'Dark page';
    try {
      localStorage.setItem('kelvara-theme', t);
    } catch {
      // a page from disk may have no storage: the theme is not kept
    }
  };
  let saved = null;
  try {
    saved = localStorage.getItem('kelvara-theme');
  } catch {
    saved = null;
  }
  setTheme(themes.includes(saved) ? saved : matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light');
  $('theme').addEventListener('click', () => setTheme(document.documentElement.dataset.theme === 'dark' ? 'light' : 'dark'));

  // The script's colours: the engine's own, or one of the renderer's
  // themes, whatever the page's theme. A choice of the reader's is kept;
  // without one the page starts in the dark colours on a dark system, where
  // the engine's navy would not be read.
  const setColourTheme = (name, keep = true) => {
    const theme = Object.hasOwn(colourThemeTable, name) ? colourThemeTable[name] : null;
    $('colours').value = name;
    const root = document.documentElement.style;
    for (const [v, c] of [['--edit-ink', theme?.text], ['--edit-back', theme?.background]])
      if (c) root.setProperty(v, c);
      else root.removeProperty(v);
    classes.setTheme(theme);
    view.dispatch({ effects: setColours.of(colour(view.state.doc, view.state.field(field))) });
    if (!keep) return;
    try {
      localStorage.setItem('kelvara-colours', name);
    } catch {
      // a page from disk may have no storage: the choice is not kept
    }
  };
  let savedColours = null;
  try {
    savedColours = localStorage.getItem('kelvara-colours');
  } catch {
    savedColours = null;
  }
  if (savedColours !== null && Object.hasOwn(colourThemeTable, savedColours)) {
    if (savedColours !== 'light') setColourTheme(savedColours, false);
  } else if (matchMedia('(prefers-color-scheme: dark)').matches) {
    setColourTheme('dark', false);
  }
  $('colours').addEventListener('change', () => setColourTheme($('colours').value));

  window.addEventListener('hashchange', openLink);
  if (!(await openLink())) view.focus();
  // For tests and the speed bench: the editor.
  window.kelvaraView = view;
  document.body.dataset.ready = 'true';
  return { view, open: openChecked, colour };
}
