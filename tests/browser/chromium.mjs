// Debian's Chromium (CHROMIUM, default /usr/bin/chromium) through
// puppeteer-core, which never fetches a browser of its own. On a closed
// network: no background requests, no sandbox (CI runs as root), a new empty
// profile each time.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orphanex-chromium-'));
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-dev-shm-usage'],
  });
}
