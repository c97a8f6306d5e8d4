// The web page in headless Chromium against the native program: the still frames at 0.5 s and 13 s match
// `intro --frames` within the golden-frame tolerance, the audio callback renders the song's first ten seconds
// exactly as the native renderer does, and Escape ends the intro with the page saying so.
//   node web_test.mjs BUILD_WEB_FOLDER NATIVE_BUILD_FOLDER
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, writeFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {serve, launch, openPage} from './browser.mjs';

const webFolder = path.resolve(process.argv[2] || 'build-web');
const nativeFolder = path.resolve(process.argv[3] || 'build');
const work = mkdtempSync(path.join(tmpdir(), 'intro-web-test-'));

// The golden-frame tolerance: a pixel differs when a channel is off by more than 32; at most 0.5 % of the
// pixels may differ, and the mean difference over all channels stays at most 1.0.
const channelTolerance = 32;
const differingShareLimit = 0.005;
const meanDifferenceLimit = 1.0;
const width = 800, height = 600;
const fps = 60;  // the native --frames default, and the page's still arithmetic
const songRate = 44100;
const hashedFrames = 10 * songRate;

let server, chromium;

before(async () => {
  server = await serve(webFolder);
  chromium = await launch();
});

after(async () => {
  await chromium?.close();
  server?.close();
  rmSync(work, {recursive: true, force: true});
});

// RGB bytes of a PNG, top row first, decoded by ffmpeg.
function decodePng(file) {
  return execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                      {maxBuffer: 64 << 20});
}

function compare(reference, frame) {
  assert.equal(frame.length, reference.length, 'the pictures differ in size');
  let differing = 0, total = 0;
  for (let i = 0; i < reference.length; i += 3) {
    let largest = 0;
    for (let c = 0; c < 3; ++c) {
      const d = Math.abs(reference[i + c] - frame[i + c]);
      largest = Math.max(largest, d);
      total += d;
    }
    if (largest > channelTolerance) ++differing;
  }
  return {share: differing / (reference.length / 3), mean: total / reference.length};
}

// FNV-1a (64-bit) over bytes, as the page hashes the samples it was given.
function fnv1a(bytes) {
  let hash = 0xcbf29ce484222325n;
  const prime = 0x100000001b3n, mask = (1n << 64n) - 1n;
  for (const b of bytes) hash = ((hash ^ BigInt(b)) * prime) & mask;
  return hash.toString(16).padStart(16, '0');
}

// The sample bytes of a WAV file's data chunk.
function wavData(file) {
  const wav = readFileSync(file);
  for (let at = 12; at + 8 <= wav.length;) {
    const id = wav.toString('ascii', at, at + 4), size = wav.readUInt32LE(at + 4);
    if (id === 'data') return wav.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data chunk`);
}

async function waitFor(page, predicate, timeout, what) {
  try {
    await page.waitForFunction(predicate, {timeout, polling: 100});
  } catch {
    throw new Error(`timed out waiting for ${what}`);
  }
}

for (const seconds of [0.5, 13]) {
  test(`the still frame at ${seconds} s matches the native frame`, async () => {
    const folder = path.join(work, `native-${seconds}`);
    execFileSync(path.join(nativeFolder, 'intro'), ['--frames', folder, '--at', String(seconds)]);
    const frameNumber = String(Math.round(seconds * fps)).padStart(6, '0');
    const reference = decodePng(path.join(folder, `frame_${frameNumber}.png`));

    const errors = [];
    const page = await openPage(chromium.browser, `${server.url}index.html?t=${seconds}`, errors);
    // Two frames shown: the still is on the canvas and composited.
    await waitFor(page, () => (window.Module?.introFrames || 0) >= 2, 60000, 'the still frame');
    const shot = path.join(work, `web-${seconds}.png`);
    writeFileSync(shot, await page.screenshot({type: 'png'}));
    await page.close();
    assert.deepEqual(errors, []);
    const c = compare(reference, decodePng(shot));
    console.log(`t=${seconds}: differing share ${c.share.toFixed(5)}, mean difference ${c.mean.toFixed(3)}`);
    assert.ok(c.share <= differingShareLimit && c.mean <= meanDifferenceLimit,
              `differing share ${c.share} (limit ${differingShareLimit}), mean difference ${c.mean} ` +
              `(limit ${meanDifferenceLimit}); the page's frame is ${shot}`);
  });
}

test('a ?t= that is not a moment in seconds is refused, and the page says so', async () => {
  const page = await openPage(chromium.browser, `${server.url}index.html?t=13s`, []);
  await waitFor(page, () => window.Module?.introState === 'ended', 30000, 'the refusal');
  assert.match(await page.$eval('#status', (s) => s.innerText), /stopped with an error \(status 2\)/);
  assert.equal(await page.evaluate(() => Module.introFrames || 0), 0);
  await page.close();
});

test('Yes gives the 1024 x 768 picture, scaled into the largest 4:3 area of the window', async () => {
  const errors = [];
  const page = await openPage(chromium.browser, server.url, errors);
  await waitFor(page, () => window.Module?.introState === 'question', 30000, 'the question');
  await page.click('#yes');
  await waitFor(page, () => (window.Module?.introFrames || 0) >= 3, 30000, 'frames');
  const shown = await page.evaluate(() => {
    const box = Module.canvas.getBoundingClientRect();
    return {size: [Module.canvas.width, Module.canvas.height], box: [box.left, box.top, box.width, box.height],
            window: [innerWidth, innerHeight]};
  });
  assert.deepEqual(shown.size, [1024, 768]);
  const scale = Math.min(shown.window[0] / 1024, shown.window[1] / 768);
  assert.deepEqual(shown.box.slice(2), [Math.floor(1024 * scale), Math.floor(768 * scale)]);
  await page.keyboard.press('Escape');
  await waitFor(page, () => window.Module?.introState === 'ended', 10000, 'the end after Escape');
  await page.close();
  assert.deepEqual(errors, []);
});

test('the question starts the intro with its music, and Escape ends it', async () => {
  const wav = path.join(work, 'song.wav');
  // The intro's own playback: the page plays the song as the intro does.
  execFileSync(path.join(nativeFolder, 'xmplay'), ['--playback', 'intro', '--wav', wav, path.join(nativeFolder, 'quendarel.xm')]);
  const nativeHash = fnv1a(wavData(wav).subarray(0, hashedFrames * 4));

  const errors = [];
  const page = await openPage(chromium.browser, server.url, errors);
  await waitFor(page, () => window.Module?.introState === 'question', 30000, 'the question');
  const text = await page.$eval('#question', (q) => q.innerText);
  assert.match(text, /By Vostrell & Ombrisk/);
  assert.match(text, /Fullscreen\?/);
  await page.click('#no');
  // The audio callback runs in real time: ten seconds of song take ten seconds to be asked for.
  await waitFor(page, () => window.Module?.introAudioHash !== undefined, 60000, 'ten seconds of audio');
  const run = await page.evaluate(() => ({
    hash: Module.introAudioHash, pulled: Module.introAudioFrames, frames: Module.introFrames,
    canvas: [Module.canvas.width, Module.canvas.height],
  }));
  assert.ok(run.pulled >= hashedFrames, `the audio callback asked for ${run.pulled} frames`);
  assert.equal(run.hash, nativeHash, 'the first ten seconds differ from the native render');
  assert.deepEqual(run.canvas, [width, height]);
  assert.ok(run.frames > 10, `only ${run.frames} frames were shown`);

  await page.keyboard.press('Escape');
  await waitFor(page, () => window.Module?.introState === 'ended', 10000, 'the end after Escape');
  const status = await page.$eval('#status', (s) => (s.hidden ? '' : s.innerText));
  assert.match(status, /The intro has ended/);
  const framesAfter = await page.evaluate(() => Module.introFrames);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await page.evaluate(() => Module.introFrames), framesAfter, 'frames go on after Escape');
  await page.close();
  assert.deepEqual(errors, []);
});
