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

// The shown text's characters with the colours a reader sees: for each
// character of the first `lines` lines, its text colour, its background
// (the nearest painted one), weight and slant. rootSelector: the element
// whose text is read; lineSelector: its line elements, or null when the
// line breaks are in the text itself.
export function shownColours(page, rootSelector, lineSelector, lines) {
  return page.evaluate(
    ({ rootSelector, lineSelector, lines }) => {
      const back = (el) => {
        for (let e = el; e; e = e.parentElement) {
          const b = getComputedStyle(e).backgroundColor;
          if (b !== 'rgba(0, 0, 0, 0)' && b !== 'transparent') return b;
        }
        return 'none';
      };
      const rows = [[]];
      const walk = (node) => {
        if (node.nodeType === Node.TEXT_NODE) {
          const s = getComputedStyle(node.parentElement);
          const style = `${s.color} on ${back(node.parentElement)} ${s.fontWeight} ${s.fontStyle}`;
          for (const ch of node.data) {
            if (ch === '\n') rows.push([]);
            else rows[rows.length - 1].push([ch, style]);
          }
        } else {
          for (const c of node.childNodes) walk(c);
        }
      };
      const root = document.querySelector(rootSelector);
      if (lineSelector) {
        rows.pop();
        for (const el of [...root.querySelectorAll(lineSelector)].slice(0, lines)) {
          rows.push([]);
          walk(el);
        }
      } else {
        walk(root);
      }
      const first = rows.slice(0, lines);
      return { text: first.map((r) => r.map(([ch]) => ch).join('')), styles: first.map((r) => r.map(([, s]) => s)) };
    },
    { rootSelector, lineSelector, lines },
  );
}
