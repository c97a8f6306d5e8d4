// Shared by the web tests and benchmark: a loopback static server for build-web/ and headless Chromium on it.
// SPDX-License-Identifier: Zlib
import {createServer} from 'node:http';
import {readFile, mkdtemp, rm} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

// Serves folder on 127.0.0.1 at a free port; resolves to {url, close}.
export async function serve(folder) {
  const server = createServer(async (request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname;
    const file = path.join(folder, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(folder)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()};
}

// Debian's Chromium, headless with software WebGL (SwiftShader), in a fresh profile; close() removes it.
export async function launch() {
  const profile = await mkdtemp(path.join(tmpdir(), 'intro-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      await rm(profile, {recursive: true, force: true});
    },
  };
}

// A page with an 800 x 600 viewport at one device pixel per CSS pixel; the page's errors fail the caller.
// prepare(page), when given, runs before the page loads (to watch or change it from its start).
export async function openPage(browser, url, errors, prepare) {
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 600, deviceScaleFactor: 1});
  if (prepare) await prepare(page);
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error' && !/GPU stall|GL Driver/.test(message.text())) errors.push(message.text());
  });
  await page.goto(url, {waitUntil: 'load'});
  return page;
}

// Before the page loads: watches its animation frames in the page's own clock (window.introTestFrames: when
// the first began and how many began), and with throttleMs > 0 holds each frame's first callback until
// throttleMs have passed since the previous frame began, as a page that draws that slowly would.
export async function watchAnimationFrames(page, throttleMs = 0) {
  await page.evaluateOnNewDocument((throttle) => {
    const watch = {first: null, count: 0, time: null, began: 0};
    window.introTestFrames = watch;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((time) => {
      if (time !== watch.time) {
        watch.time = time;
        while (throttle > 0 && watch.count > 0 && performance.now() - watch.began < throttle) {
        }
        watch.began = performance.now();
        if (watch.first === null) watch.first = watch.began;
        ++watch.count;
      }
      callback(time);
    });
  }, throttleMs);
}

// Before the page loads: keeps a copy of the first `frames` stereo frames of 16-bit audio the page posts
// to its audio worklet, in order.
export async function tapAudioBlocks(page, frames) {
  await page.evaluateOnNewDocument((wanted) => {
    const tap = {samples: new Int16Array(2 * wanted), filled: 0};
    window.introTestAudio = tap;
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (message, ...rest) {
      if (message instanceof Int16Array && tap.filled < tap.samples.length) {
        const take = Math.min(message.length, tap.samples.length - tap.filled);
        tap.samples.set(message.subarray(0, take), tap.filled);
        tap.filled += take;
      }
      return post.call(this, message, ...rest);
    };
  }, frames);
}

// The tapped audio as little-endian bytes, as a WAV file holds them, once the tap is full; else null.
export async function tappedAudio(page) {
  const text = await page.evaluate(() => {
    const tap = window.introTestAudio;
    if (!tap || tap.filled < tap.samples.length) return null;
    const bytes = new Uint8Array(tap.samples.buffer);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  });
  return text === null ? null : Buffer.from(text, 'base64');
}
