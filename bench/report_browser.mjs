// The report's page in headless Chromium, timed as a person meets it: the
// load (navigation to the load event, then the first frame drawn), a filter
// typed into the box (from the keystroke to the next frame drawn), and a
// sort by a matrix column. Prints one JSON line of milliseconds.
//   node bench/report_browser.mjs PAGE.html QUERY
// (puppeteer-core comes from tests/browser: run tests/browser/run.sh once.)
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../tests/browser/chromium.mjs';

const [file, query] = process.argv.slice(2);
const browser = await launch();
const page = await browser.newPage();
await page.setViewport({ width: 1300, height: 900 });
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
const start = Date.now();
await page.goto(pathToFileURL(path.resolve(file)).href, { waitUntil: 'load' });
await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
const loadMs = Date.now() - start;
const navigation = await page.evaluate(() => {
  const n = performance.getEntriesByType('navigation')[0];
  return { domContentLoaded: n.domContentLoadedEventEnd, load: n.loadEventEnd };
});
// The page filters 120 ms after the last keystroke, or at once on Enter.
const timed = (action, ...args) => page.evaluate(action, ...args);
const filterMs = await timed((q) => new Promise((done) => {
  const input = document.getElementById('filter');
  input.value = q;
  const t0 = performance.now();
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
}), query);
const shown = await page.$$eval('#matrix tr[data-ids]', (rows) => rows.filter((r) => !r.hidden).length);
const clearMs = await timed(() => new Promise((done) => {
  const input = document.getElementById('filter');
  input.value = '';
  const t0 = performance.now();
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
}));
const sortMs = await timed(() => new Promise((done) => {
  const button = document.querySelectorAll('#matrix table.mx thead button')[1];
  const t0 = performance.now();
  button.click();
  requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
}));
const rows = await page.$$eval('#matrix tr[data-ids]', (r) => r.length);
await browser.close();
console.log(JSON.stringify({
  loadMs, domContentLoadedMs: Math.round(navigation.domContentLoaded), loadEventMs: Math.round(navigation.load),
  filterMs: Math.round(filterMs), clearMs: Math.round(clearMs), sortMs: Math.round(sortMs), rows, shown, errors,
}));
