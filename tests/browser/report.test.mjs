// The page of `standin report`, opened from a file in headless Chromium
// (Debian's /usr/bin/chromium, driven by puppeteer-core, which never fetches
// a browser of its own): what a person sees. A small project is made here;
// its page must show the figures, the missing plug-ins table, the matrix
// cells; the filter must hide the rows it should, a heading must sort its
// column, a hostile name must show as text and run nothing, nothing may be
// loaded from anywhere, and the console must stay free of errors. With
// scripts off every table and figure must still be there.
//
// Run: tests/browser/run.sh (STANDIN=path/to/standin, CHROMIUM=path/to/chromium).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch } from './chromium.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const standin = process.env.STANDIN || path.join(root, 'build/default/standin');

const registry = [
  { id: 5159, type: 5, name: 'Cube' }, { id: 5140, type: 5, name: 'Null' }, { id: 5612, type: 6, name: 'Phong' },
  { id: 5703, type: 2, name: 'Material' },
];
const scene = (objects, materials = [], videoposts = []) =>
  JSON.stringify({ plugins: registry, objects, materials, renderSettings: { videoposts } });
const tag = (name, type) => ({ name, type });
const object = (name, type, tags = [], children = []) => ({ name, type, tags, children });

// Names that would be markup or script if the page let them.
const hostileFile = '"><img src=x onerror="window.pwned=1">.json';
const hostileObject = '<script>window.pwned=2</script>';
const hostileTag = '"><svg onload=window.pwned=3>';

let work, page, browser, consoleErrors = [], requests = [];

function write(relative, text) {
  const file = path.join(work, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'orphanex-report-'));
  write('p/seqA/sh010.json', scene([object('Set', 5140, [], [
    object('Crate', 5159, [tag('Drift', 1057311), tag('Drift.1', 1057311)]),
    object('Vase', 5159, [tag('Drift', 1057311)])])],
  [{ name: 'Clay', type: 5703, channels: { 0: { name: 'Grain', type: 1060007 } } }]));
  write('p/seqA/sh020.json', scene([object('Set', 5140)]));
  write('p/seqA/sh030.json', scene([object('Set', 5140)]));
  write(`p/seqB/${hostileFile}`, scene([object(hostileObject, 5159, [tag(hostileTag, 1057311)])]));
  write('p/seqB/sh040.json', scene([object('Scatter', 1049012, [tag('Phong', 5612)], [object('Rock', 5159)]),
    object('Ivy', 1049012), object('Moss', 1049012, [], [object('Stone', 5159)])], [],
  [{ name: 'Bloom', type: 1036221 }]));
  write('p/bad.json', '{"objects": [}');
  let status = 0;
  try {
    execFileSync(standin, ['report', path.join(work, 'p'), '-o', path.join(work, 'page.html'), '-q'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    status = e.status; // 3: bad.json cannot be read; the page is written all the same
  }
  assert.equal(status, 3, 'one scene could not be read');
  browser = await launch();
  page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1000 });
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(pathToFileURL(path.join(work, 'page.html')).href, { waitUntil: 'load' });
});

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const texts = (selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));
const visibleScenes = () => page.$$eval('#matrix tr[data-ids]', (rows) =>
  rows.filter((r) => !r.hidden).map((r) => r.querySelector('th').getAttribute('title')));
async function filter(text) {
  await page.$eval('#filter', (input, value) => { input.value = value; }, text);
  await page.focus('#filter');
  await page.keyboard.press('Enter');
}

test('the figures', async () => {
  assert.deepEqual(await texts('.figure .n'), ['3 / 5', '4', '10', '2']);
  assert.deepEqual(await texts('.figure .what'), ['scenes with missing plug-ins', 'missing plug-in ids',
    'nodes clean --missing would remove', "artists' objects that would move up"]);
  assert.match(await page.$eval('#unreadable', (e) => e.textContent), /bad\.json.*invalid JSON/s);
});

test('the missing plug-ins table, most scenes first', async () => {
  const rows = await page.$$eval('#plugins tbody tr', (trs) => trs.map((tr) =>
    Array.from(tr.cells, (c) => c.textContent.trim())));
  assert.deepEqual(rows, [
    ['1057311', 'tag', 'Drift', '2', '4'],
    ['1049012', 'object', 'Ivy', '1', '3'],
    ['1036221', 'videopost', 'Bloom', '1', '1'],
    ['1060007', 'shader', 'Grain', '1', '1'],
  ]);
  assert.equal(await page.$$eval('#chart rect', (r) => r.length), 4, 'a bar a plug-in');
});

test('the matrix cells', async () => {
  const cells = await page.$$eval('#matrix tr[data-ids]', (rows) => Object.fromEntries(rows.map((r) => [
    r.querySelector('th').textContent, Array.from(r.querySelectorAll('td'), (c) => c.textContent)])));
  assert.deepEqual(cells['sh010.json'], ['4', '3', '', '', '1']);
  assert.deepEqual(cells['sh040.json'], ['4', '', '3', '1', '']);
  const folders = await texts('#matrix details.folder > summary');
  assert.equal(folders.length, 2);
  assert.match(folders[0], /seqA\/\s*1 of 3 scenes with missing plug-ins · 2 clean/);
  assert.equal(await page.$eval('#matrix td.c2', (c) => c.textContent), '3', 'shaded by count');
});

test('the filter hides the rows it should', async () => {
  await filter('seqa');
  assert.deepEqual((await visibleScenes()).map((p) => path.basename(p)), ['sh010.json'], 'by path, any case');
  assert.deepEqual(await page.$$eval('#plugins tbody tr', (trs) => trs.filter((t) => !t.hidden).map((t) => t.dataset.id)),
    ['1057311', '1060007'], 'the plug-ins of the scenes shown');
  assert.equal(await page.$eval('#matrix details.folder:nth-of-type(2)', (d) => d.hidden), true, 'a folder with none shown');
  await filter('1049012');
  assert.deepEqual((await visibleScenes()).map((p) => path.basename(p)), ['sh040.json'], 'by plug-in id');
  assert.equal(await page.$$eval('#scenes details.scene', (ds) => ds.filter((d) => !d.hidden).length), 1);
  await filter('');
  assert.equal((await visibleScenes()).length, 3, 'all back');
});

test('whatever the filter shows agrees with itself', async () => {
  const pluginRows = () => page.$$eval('#plugins tbody tr', (trs) => trs.filter((t) => !t.hidden)
    .map((t) => [t.dataset.id, t.cells[3].textContent, t.cells[4].textContent]));
  const said = () => page.$eval('#shown', (s) => s.textContent);
  // A name its nodes carry, and part of an id, find the scenes that carry it.
  for (const query of ['Grain', '10600']) {
    await filter(query);
    assert.deepEqual((await visibleScenes()).map((p) => path.basename(p)), ['sh010.json'], query);
    assert.equal(await said(), '1 of 3 scenes with missing plug-ins match', query);
    assert.deepEqual(await pluginRows(), [['1057311', '1', '3'], ['1060007', '1', '1']],
      `${query}: the plug-ins of that scene, counted over it`);
  }
  // By a plug-in id: the other plug-ins of its scenes, with their counts there.
  await filter('1049012');
  assert.deepEqual(await pluginRows(), [['1049012', '1', '3'], ['1036221', '1', '1']]);
  // Folder summaries follow.
  await filter('seqa');
  assert.deepEqual(await texts('#matrix details.folder:not([hidden]) > summary .cnt'),
    ['1 of 1 scenes with missing plug-ins match']);
  // Nothing matches: no plug-in row says otherwise.
  await filter('no such thing');
  assert.equal(await said(), '0 of 3 scenes with missing plug-ins match');
  assert.deepEqual(await pluginRows(), []);
  assert.equal((await visibleScenes()).length, 0);
  await filter('');
  assert.deepEqual(await pluginRows(), [['1057311', '2', '4'], ['1049012', '1', '3'], ['1036221', '1', '1'],
    ['1060007', '1', '1']], 'the whole project again');
  assert.match((await texts('#matrix details.folder > summary .cnt'))[0], /1 of 3 scenes with missing plug-ins · 2 clean/);
});

test('sorting sorts', async () => {
  const ids = () => page.$$eval('#plugins tbody tr', (trs) => trs.map((t) => t.dataset.id));
  const heading = (label) => page.$$eval('#plugins thead button', (bs, l) =>
    bs.findIndex((b) => b.textContent === l), label);
  const click = async (label) => (await page.$$('#plugins thead button'))[await heading(label)].click();
  await click('Nodes');
  assert.deepEqual(await ids(), ['1057311', '1049012', '1036221', '1060007'], 'most nodes first');
  await click('Nodes');
  assert.deepEqual(await ids(), ['1036221', '1060007', '1049012', '1057311'], 'again: fewest first');
  assert.equal(await page.$eval('#plugins thead th[aria-sort]', (t) => t.getAttribute('aria-sort')), 'ascending');
  await click('Name its nodes carry');
  assert.deepEqual(await ids(), ['1036221', '1057311', '1060007', '1049012'], 'names A to Z');
  // The matrix sorts within each folder, from its one heading.
  const matrixHeading = await page.$$('#matrix table.mx thead button');
  await matrixHeading[1].click();
  assert.deepEqual(await page.$$eval('#matrix details.folder:nth-of-type(2) tr[data-ids] th',
    (ths) => ths.map((t) => t.textContent)), ['sh040.json', hostileFile]);
});

test('a hostile name shows as text and runs nothing', async () => {
  assert.equal(await page.evaluate(() => window.pwned), undefined, 'no script of a scene ran');
  assert.equal(await page.$$eval('img, iframe, svg image', (e) => e.length), 0, 'no element from a name');
  assert.equal(await page.$$eval('script', (s) => s.length), 1, 'the page\'s own script only');
  assert.ok((await texts('#matrix tr[data-ids] th')).includes(hostileFile), 'the file name, as text');
  await page.click(`#matrix a[href="#s${(await page.$eval('#scenes details[data-path*="img"]', (d) => d.id)).slice(1)}"]`);
  const section = await page.$eval('#scenes details[data-path*="img"]', (d) => ({ open: d.open, text: d.textContent }));
  assert.equal(section.open, true, 'a link to a scene opens its section');
  assert.ok(section.text.includes('<script\\>window.pwned=2<\\/script\\> #\\"\\><svg onload=window.pwned=3\\>'),
    section.text);
});

test('nothing is loaded and nothing is wrong', async () => {
  assert.deepEqual(requests.filter((u) => !u.endsWith('/page.html')), [], 'no request but the page');
  assert.deepEqual(consoleErrors, []);
});

test('with scripts off every table and figure is there', async () => {
  const plain = await browser.newPage();
  await plain.setJavaScriptEnabled(false);
  await plain.goto(pathToFileURL(path.join(work, 'page.html')).href, { waitUntil: 'load' });
  assert.deepEqual(await plain.$$eval('.figure .n', (ns) => ns.map((n) => n.textContent)), ['3 / 5', '4', '10', '2']);
  assert.equal(await plain.$$eval('#plugins tbody tr', (r) => r.length), 4);
  assert.equal(await plain.$$eval('#matrix tr[data-ids]', (r) => r.length), 3);
  assert.equal(await plain.$eval('.toolbar', (t) => getComputedStyle(t).display), 'none',
    'no filter box that would do nothing');
  await plain.close();
});
