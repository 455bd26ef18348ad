// A picture of the web viewer for the README: the single-file page in
// headless Chromium with a script opened, a find in progress.
//   node web/screenshot.mjs [SCRIPT [OUT.png]]   (after tools/web.sh build)
import { launch } from './test/browser.mjs';

const here = new URL('.', import.meta.url).pathname;
const script = process.argv[2] ?? `${here}../examples/sample.mrc`;
const out = process.argv[3] ?? `${here}../docs/web-viewer.png`;

const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 960, height: 600 });
  await page.goto(`file://${here}dist/kelvara.html`);
  await page.waitForSelector('body[data-ready="true"]');
  await page.setInputFiles('#file', script);
  await page.waitForFunction(() => document.querySelector('#name').textContent !== 'untitled.mrc');
  await page.click('.cm-content');
  await page.keyboard.press('Control+f');
  await page.keyboard.type('echo');
  await page.keyboard.press('Enter');
  await page.screenshot({ path: out });
} finally {
  await browser.close();
}
