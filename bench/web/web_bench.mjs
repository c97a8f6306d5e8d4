// Frames per second of the intro's web page at 800 x 600 in headless Chromium with software WebGL (SwiftShader),
// beside a baseline on the same browser and machine: raw WebGL drawing 4,500 quads in one call (raw_quads.html),
// so that a busy machine shows in both numbers. The goal is at least 30 for the intro. Needs build-web/
// (scripts/build-web.sh) and the web tests' packages (npm ci in tests/web):
//   node bench/web/web_bench.mjs [build-web] [SECONDS]
// SPDX-License-Identifier: Zlib
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const {serve, launch, openPage} = await import(path.join(here, '../../tests/web/browser.mjs'));
const webFolder = path.resolve(process.argv[2] || 'build-web');
const seconds = Number(process.argv[3] || 10);

// Frames shown per second by a page that counts them in window.introFrames, after a second to settle.
async function frameRate(page) {
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const first = await page.evaluate(() => [(window.Module ? window.Module.introFrames : window.introFrames) || 0, performance.now()]);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const last = await page.evaluate(() => [(window.Module ? window.Module.introFrames : window.introFrames) || 0, performance.now()]);
  return (last[0] - first[0]) / ((last[1] - first[1]) / 1000);
}

const server = await serve(webFolder);
const baselineServer = await serve(here);
const chromium = await launch();
try {
  const errors = [];
  const page = await openPage(chromium.browser, server.url, errors);
  await page.waitForFunction(() => window.Module?.introState === 'question', {timeout: 30000});
  await page.click('#no');
  const intro = await frameRate(page);
  await page.close();
  const baselinePage = await openPage(chromium.browser, `${baselineServer.url}raw_quads.html`, errors);
  const baseline = await frameRate(baselinePage);
  console.log(`headless Chromium (SwiftShader), 800x600, ${seconds} s each:`);
  console.log(`  intro web page:              ${intro.toFixed(1)} frames per second (goal: at least 30)`);
  console.log(`  raw WebGL, 4,500 quads/call: ${baseline.toFixed(1)} frames per second (this machine's baseline now)`);
  if (errors.length) console.log(`page errors: ${errors.join('; ')}`);
} finally {
  await chromium.close();
  server.close();
  baselineServer.close();
}
