// The picture of the example project's page in the README:
//   build/default/standin report examples/ -o /tmp/project.html
//   node tests/browser/screenshot.mjs /tmp/project.html examples/project-report.png
// (tests/browser/run.sh installs puppeteer-core first.) One scene's section
// is opened, as a reader would, so that the picture shows one too.
import { pathToFileURL } from 'node:url';
import path from 'node:path';
import { launch } from './chromium.mjs';

const [pageFile, out] = process.argv.slice(2);
if (!pageFile || !out) {
  console.error('usage: node screenshot.mjs PAGE.html OUT.png');
  process.exit(2);
}
const browser = await launch();
const page = await browser.newPage();
await page.setViewport({ width: 1240, height: 900, deviceScaleFactor: 1 });
await page.goto(pathToFileURL(path.resolve(pageFile)).href, { waitUntil: 'load' });
await page.$$eval('#scenes details.scene', (ds) => {
  const withMoves = ds.find((d) => d.querySelector('.pill.mv'));
  if (withMoves) withMoves.open = true;
});
await page.screenshot({ path: out, fullPage: true });
await browser.close();
