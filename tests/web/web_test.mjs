// The web page in headless Chromium against the native program: the still frames at 0.5 s and 13 s match
// `intro --frames` within the golden-frame tolerance, the running page shows the native picture of the time
// that has passed, the audio handed to the worklet is the song's first ten seconds exactly as the native
// renderer gives them, no block comes late at 10 frames a second, and Escape ends the intro with the page
// saying so.
//   node web_test.mjs BUILD_WEB_FOLDER NATIVE_BUILD_FOLDER
// SPDX-License-Identifier: Zlib
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, writeFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {serve, launch, openPage, watchAnimationFrames, tapAudioBlocks, tappedAudio} from './browser.mjs';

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

// FNV-1a (64-bit) over bytes.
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

// The frame of `intro --frames --fps frameRate` closest to the picture: its time in seconds among times (each
// on a frame at that rate), and the mean difference there.
function closestNativeFrame(picture, times, frameRate, what) {
  const folder = path.join(work, `native-${what}`);
  execFileSync(path.join(nativeFolder, 'intro'),
               ['--frames', folder, '--fps', String(frameRate), '--at', times.join(',')]);
  let best = {seconds: NaN, mean: Infinity};
  for (const seconds of times) {
    const frameNumber = String(Math.round(seconds * frameRate)).padStart(6, '0');
    const {mean} = compare(decodePng(path.join(folder, `frame_${frameNumber}.png`)), picture);
    if (mean < best.mean) best = {seconds, mean};
  }
  return best;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

// The scene's clock runs in real time: about 8 s after its first frame the page shows the picture native
// --frames gives at about 8 s. The picture is the only evidence asked of the page; the time is the page's
// own clock, from the first animation frame to the middle of the screenshot.
test('the running page keeps real time: its picture after about 8 s is the native frame of that moment', async () => {
  const errors = [];
  const page = await openPage(chromium.browser, server.url, errors, (p) => watchAnimationFrames(p));
  await waitFor(page, () => window.Module?.introState === 'question', 30000, 'the question');
  await page.click('#no');
  await waitFor(page, () => window.introTestFrames.first !== null, 30000, 'the first frame');
  await sleep(8000);
  const before = await page.evaluate(() => performance.now());
  const shot = path.join(work, 'web-running.png');
  writeFileSync(shot, await page.screenshot({type: 'png'}));
  const after = await page.evaluate(() => performance.now());
  const watched = await page.evaluate(() => window.introTestFrames);
  const elapsed = ((before + after) / 2 - watched.first) / 1000;
  const frames = watched.count;
  await page.close();
  assert.deepEqual(errors, []);

  // Candidates every 0.1 s from the start to half as long again, so a clock running slow or fast is found too.
  const times = [];
  for (let k = 1; k <= 15 * elapsed; ++k) times.push(k / 10);
  const best = closestNativeFrame(decodePng(shot), times, fps, 'running');
  console.log(`after ${elapsed.toFixed(2)} s of real time (${frames} frames) the page shows the native frame ` +
              `of ${best.seconds} s (mean difference ${best.mean.toFixed(2)})`);
  assert.ok(Math.abs(best.seconds - elapsed) <= 0.1 * elapsed,
            `after ${elapsed.toFixed(2)} s the page shows the picture of ${best.seconds} s; its frame is ${shot}`);
});

// ?msaa=N smooths edges and nothing else: with 4 samples the still at 13 s keeps the plain still's mean within
// one level per channel and changes only a small share of its pixels; 8, more than SwiftShader gives, draws
// with its 4 and says so in one console line; a count --msaa refuses ends the page with the usage error.
test('?msaa=N smooths the edges of the picture, falls back with one line, and refuses other counts', async () => {
  const still = async (query) => {
    const errors = [];
    const page = await openPage(chromium.browser, `${server.url}index.html?t=13${query}`, errors);
    await waitFor(page, () => (window.Module?.introFrames || 0) >= 2 || window.Module?.introState === 'ended',
                  60000, 'the still frame');
    const state = await page.evaluate(() => Module.introState);
    const shot = path.join(work, `web-13${query.replace(/[&=]/g, '-')}.png`);
    writeFileSync(shot, await page.screenshot({type: 'png'}));
    await page.close();
    return {errors, state, picture: state === 'ended' ? null : decodePng(shot)};
  };
  const plain = await still('');
  const four = await still('&msaa=4');
  const eight = await still('&msaa=8');
  const three = await still('&msaa=3');
  assert.deepEqual(plain.errors, []);
  assert.deepEqual(four.errors, []);

  const means = (picture) => [0, 1, 2].map((c) => {
    let sum = 0;
    for (let i = c; i < picture.length; i += 3) sum += picture[i];
    return sum / (picture.length / 3);
  });
  const plainMeans = means(plain.picture), fourMeans = means(four.picture);
  let changed = 0;
  for (let i = 0; i < plain.picture.length; i += 3) {
    if (plain.picture[i] !== four.picture[i] || plain.picture[i + 1] !== four.picture[i + 1] ||
        plain.picture[i + 2] !== four.picture[i + 2]) ++changed;
  }
  const share = changed / (plain.picture.length / 3);
  console.log(`?msaa=4: means ${fourMeans.map((m) => m.toFixed(2))} against ${plainMeans.map((m) => m.toFixed(2))}, ` +
              `${(100 * share).toFixed(2)} % of the pixels changed`);
  for (let c = 0; c < 3; ++c) assert.ok(Math.abs(fourMeans[c] - plainMeans[c]) <= 1.0, `channel ${c}'s mean moved`);
  assert.ok(share > 0.01 && share < 0.2, `${share} of the pixels changed`);

  assert.equal(eight.state, 'running');
  assert.deepEqual(eight.errors, ['intro: 8 samples per pixel are not available here; drawing with 4']);
  assert.equal(three.state, 'ended');
  assert.match(three.errors[0], /--msaa 3: expected 2, 4 or 8/);
});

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
  const messages = [];
  const page = await openPage(chromium.browser, server.url, errors, async (p) => {
    p.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
    await tapAudioBlocks(p, hashedFrames);
  });
  await waitFor(page, () => window.Module?.introState === 'question', 30000, 'the question');
  const text = await page.$eval('#question', (q) => q.innerText);
  assert.match(text, /By Vostrell & Ombrisk/);
  assert.match(text, /Fullscreen\?/);
  await page.click('#no');
  // The blocks are rendered a little ahead of real time: ten seconds of song take about ten seconds.
  await waitFor(page, () => window.introTestAudio.filled === window.introTestAudio.samples.length, 60000,
                'ten seconds of audio');
  const audio = await tappedAudio(page);
  const run = await page.evaluate(() => ({
    handed: Module.introAudioFrames, late: Module.introAudioLate, frames: Module.introFrames,
    canvas: [Module.canvas.width, Module.canvas.height],
  }));
  assert.ok(run.handed >= hashedFrames, `${run.handed} frames were handed to the worklet`);
  assert.equal(fnv1a(audio), nativeHash, 'the first ten seconds differ from the native render');
  assert.deepEqual(messages.filter((m) => /ScriptProcessor|deprecat/i.test(m)), []);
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

// The page drawing 10 frames a second (each frame's callback held by a busy loop): the main thread renders the
// audio far enough ahead that the worklet never waits for a block, and the song goes on at its own speed.
test('at 10 frames a second no audio block arrives late', async () => {
  const errors = [];
  const page = await openPage(chromium.browser, server.url, errors, (p) => watchAnimationFrames(p, 100));
  await waitFor(page, () => window.Module?.introState === 'question', 30000, 'the question');
  await page.click('#no');
  await waitFor(page, () => (window.Module?.introAudioFrames || 0) > 0, 30000, 'the first audio block');
  const read = () => page.evaluate(() => ({now: performance.now(), frames: window.introTestFrames.count,
                                           handed: Module.introAudioFrames, late: Module.introAudioLate}));
  const first = await read();
  await sleep(6000);
  const last = await read();
  await page.keyboard.press('Escape');
  await waitFor(page, () => window.Module?.introState === 'ended', 10000, 'the end after Escape');
  await page.close();
  assert.deepEqual(errors, []);

  const seconds = (last.now - first.now) / 1000;
  const frameRate = (last.frames - first.frames) / seconds;
  const audioRate = (last.handed - first.handed) / seconds;
  console.log(`throttled: ${frameRate.toFixed(1)} frames a second, ${audioRate.toFixed(0)} audio frames a ` +
              `second handed on, ${last.late} frames late`);
  assert.ok(frameRate > 5 && frameRate < 12, `the page drew ${frameRate} frames a second, not about 10`);
  assert.ok(Math.abs(audioRate - songRate) < 0.05 * songRate, `${audioRate} audio frames a second handed on`);
  assert.equal(last.late, 0, `the worklet waited for ${last.late} frames of audio`);
});
