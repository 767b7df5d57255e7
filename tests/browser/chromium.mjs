// Debian's Chromium (CHROMIUM, default /usr/bin/chromium) through
// puppeteer-core, which never fetches a browser of its own. On a closed
// network: no background requests, no sandbox (CI runs as root), a new empty
// profile each time, removed when the browser is gone.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orphanex-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-dev-shm-usage'],
  }).catch((e) => {
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  });
  // Chromium writes into its profile until its process ends, which close awaits.
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  };
  return browser;
}
