// Debian's Chromium, headless, driven by playwright-core, for the page's
// tests; each test gets a fresh profile and records every request.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.KELVARA_CHROMIUM ?? '/usr/bin/chromium';

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'kelvara-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    acceptDownloads: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const requests = [];
  context.on('request', (r) => requests.push(r.url()));
  return {
    context,
    requests,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The shown text's characters with the colours a reader sees (a control
// character as the html page shows it): for each
// character of `lines` lines from line `first` (1-based), its text colour,
// its background (the nearest painted one), weight and slant. rootSelector:
// the element whose text is read; lineSelector: its line elements (in the
// web viewer, each numbered by the editor's own count, since only the
// lines near the view are drawn), or null when the line breaks are in the
// text itself.
export function shownColours(page, rootSelector, lineSelector, lines, first = 1) {
  return page.evaluate(
    ({ rootSelector, lineSelector, lines, first }) => {
      const back = (el) => {
        for (let e = el; e; e = e.parentElement) {
          const b = getComputedStyle(e).backgroundColor;
          if (b !== 'rgba(0, 0, 0, 0)' && b !== 'transparent') return b;
        }
        return 'none';
      };
      // A control character as the html page shows it (the editor holds
      // the character itself): C0 controls but the tab and DEL as their
      // pictures, C1 controls as the replacement character.
      const picture = (ch) => {
        const c = ch.codePointAt(0);
        if ((c < 0x20 && c !== 0x09) || c === 0x7f) return String.fromCodePoint(c === 0x7f ? 0x2421 : 0x2400 + c);
        return c >= 0x80 && c <= 0x9f ? '\ufffd' : ch;
      };
      const rows = [[]];
      const walk = (node) => {
        if (node.nodeType === Node.TEXT_NODE) {
          const s = getComputedStyle(node.parentElement);
          const style = `${s.color} on ${back(node.parentElement)} ${s.fontWeight} ${s.fontStyle}`;
          for (const ch of node.data) {
            if (ch === '\n') rows.push([]);
            else rows[rows.length - 1].push([picture(ch), style]);
          }
        } else {
          for (const c of node.childNodes) walk(c);
        }
      };
      const root = document.querySelector(rootSelector);
      let wanted;
      if (lineSelector) {
        rows.pop();
        const view = window.kelvaraView;
        const number = (el, k) => (view ? view.state.doc.lineAt(view.posAtDOM(el)).number : k + 1);
        [...root.querySelectorAll(lineSelector)].forEach((el, k) => {
          const n = number(el, k);
          if (n < first || n >= first + lines) return;
          rows.push([]);
          walk(el);
        });
        wanted = rows;
      } else {
        walk(root);
        wanted = rows.slice(first - 1, first - 1 + lines);
      }
      return { text: wanted.map((r) => r.map(([ch]) => ch).join('')), styles: wanted.map((r) => r.map(([, s]) => s)) };
    },
    { rootSelector, lineSelector, lines, first },
  );
}
