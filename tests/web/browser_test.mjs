// Plays the WebAssembly build in headless Chromium with real touch events and reads the game
// back through the page's hook (window.kalvex).
//   node browser_test.mjs <site folder> [--chromium /usr/bin/chromium] [--only name]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

const args = process.argv.slice(2);
const site = path.resolve(args[0] || 'build/web/site');
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const executablePath = option('--chromium', process.env.KALVEX_CHROMIUM || '/usr/bin/chromium');
const only = option('--only', '');
const LANDSCAPE = { width: 1280, height: 720 };
const PHONE = { width: 915, height: 412, pixelRatio: 2 };
const GAME_TARGET_FPS = 45;
const START_TIMEOUT = 120000;

// ---- The site served by scripts/web-serve.py on a free loopback port ----
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
function serve(folder) {
  const server = spawn('python3', [path.join(root, 'scripts/web-serve.py'), folder, '--port', '0', '--quiet'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`web-serve.py stopped (${code}): ${out}`)));
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ server, port: Number(m[1]) });
    });
  });
}

// ---- Screenshots: what the player sees, decoded to RGBA ----
function decodePng(buffer) {
  let at = 8, width = 0, height = 0, bitDepth = 0, colorType = 0;
  const idat = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const data = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4); bitDepth = data[8]; colorType = data[9];
      if (data[12] !== 0) throw new Error('interlaced screenshot');
    } else if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[colorType];
  if (bitDepth !== 8 || !channels) throw new Error(`screenshot PNG of colour type ${colorType}, depth ${bitDepth}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride), row = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? row[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = v & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 3; k++) px[(y * width + x) * 4 + k] = row[x * channels + k];
      px[(y * width + x) * 4 + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    [prev, row] = [row, prev];
  }
  return { width, height, at: (x, y) => { const i = (Math.round(y) * width + Math.round(x)) * 4; return [px[i], px[i + 1], px[i + 2]]; } };
}

// The gun is drawn where the game projects it: at the magazine, the picture differs from
// the backdrop, which runs smoothly from just above the gun's drawn region to just below it.
async function expectGunDrawn(page, g) {
  const shot = decodePng(await page.screenshot());
  const scale = shot.height / (await page.evaluate(() => window.innerHeight));
  expect(g.bounds, 'the game reports no drawn region for the gun');
  // Game pixels from the bottom-left; the screenshot's from the top-left.
  const [x0, y0, x1, y1] = g.bounds, H = shot.height;
  const sx = shot.width / (await page.evaluate(() => window.kalvex.state().screen[0]));
  const m = g.parts.magazine;
  expect(m && m[0] > x0 && m[0] < x1 && m[1] > y0 && m[1] < y1, `magazine ${m} outside the gun's region ${g.bounds}`);
  const x = m[0] * sx, margin = 6 * scale;
  const above = shot.at(x, Math.max(0, H - y1 * sx - margin)), below = shot.at(x, Math.min(H - 1, H - y0 * sx + margin));
  const t = (y1 - m[1]) / Math.max(1, y1 - y0);
  const expected = above.map((c, k) => c + (below[k] - c) * t);
  const seen = shot.at(x, H - m[1] * sx);
  const diff = seen.reduce((sum, c, k) => sum + Math.abs(c - expected[k]), 0);
  expect(diff > 30, `the gun is not drawn: at the magazine ${seen}, the backdrop there would be ${expected.map(Math.round)}`);
  return { seen, expected };
}

// ---- Touch through the DevTools protocol: real touchstart/move/end events ----
class Fingers {
  constructor(cdp) { this.cdp = cdp; this.points = new Map(); }
  // Starts and moves list every point down; an end lists only the points lifted.
  async send(type, points) {
    const touchPoints = [...points.entries()].map(([id, p]) => ({ x: p.x, y: p.y, id }));
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  async down(id, x, y) { this.points.set(id, { x, y }); await this.send('touchStart', this.points); }
  async move(id, x, y) { this.points.set(id, { x, y }); await this.send('touchMove', this.points); }
  async up(id) {
    const lifted = new Map([[id, this.points.get(id)]]);
    this.points.delete(id);
    await this.send('touchEnd', lifted);
  }
  // A drag in small steps, one game frame apart, so the game sees every move.
  async drag(page, id, from, to, steps = 12) {
    await this.down(id, from.x, from.y);
    await frames(page, 2);
    for (let i = 1; i <= steps; i++) {
      await this.move(id, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
      await frames(page, 1);
    }
    await frames(page, 2);
    await this.up(id);
    await frames(page, 3);
  }
}

async function frames(page, n) {
  const target = (await page.evaluate(() => window.kalvex.frames())) + n;
  await page.waitForFunction((t) => window.kalvex.frames() >= t, target, { timeout: 20000 });
}

// Page animation frames, whether or not the game advances in them.
async function pageFrames(page, n) {
  await page.evaluate((count) => new Promise((resolve) => {
    const tick = (left) => (left <= 0 ? resolve() : requestAnimationFrame(() => tick(left - 1)));
    tick(count);
  }), n);
}

async function openGame(browser, query = '', context = null) {
  const ctx = context || await browser.newContext({ viewport: LANDSCAPE, hasTouch: true, isMobile: true,
    deviceScaleFactor: 1 });
  const page = await ctx.newPage();
  const errors = watchPage(page);
  await page.goto(`${baseUrl}/index.html${query}`);
  await page.waitForFunction(() => window.kalvex && window.kalvex.ready, null, { timeout: START_TIMEOUT });
  return { ctx, page, errors, cdp: await ctx.newCDPSession(page) };
}

// A player who has been through the first-visit tutorials and the lessons: the workshop opens
// with the gun free to handle.
const SEEN_TUTORIALS = ['IsBasicTutorialCompleted', 'HasReloadTutorialComplete', 'HasLoadTutorialComplete',
  'HasSafetySwitchTutorialComplete'];
async function returningPlayer(browser, context = null) {
  const ctx = context || await browser.newContext({ viewport: LANDSCAPE, hasTouch: true, isMobile: true,
    deviceScaleFactor: 1 });
  const { page } = await openGame(browser, '?scene=Sandbox', ctx);
  await page.evaluate((keys) => { for (const k of keys) window.kalvex.setPrefInt(k, 1); }, SEEN_TUTORIALS);
  await frames(page, 2);
  await page.waitForFunction(() => !window.kalvex.syncing() && window.kalvex.saved > 0, null, { timeout: 20000 });
  await page.close();
  return ctx;
}

// Page errors, console errors and warnings, failed requests; every case fails on them.
let caseErrors = [];
function watchPage(page) {
  const errors = [];
  const add = (text) => { errors.push(text); caseErrors.push(text); };
  page.on('pageerror', (e) => add(String(e)));
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') add(`console ${m.type()}: ${m.text()}`); });
  page.on('response', (r) => { if (r.status() >= 400) add(`${r.status()} ${r.url()}`); });
  return errors;
}

function expect(cond, message) {
  if (!cond) throw new Error(message);
}
function near(a, b, tolerance = 1.01) { return Math.abs(a - b) <= tolerance; }

const touchesByFinger = (state) => Object.fromEntries(state.touches.map((t) => [t.finger, t]));

// ---- Cases ----
const cases = [];
const test = (name, fn) => cases.push({ name, fn });
const report = {};

test('page loads and draws its first frame', async (browser) => {
  const t0 = Date.now();
  const { ctx, page, errors } = await openGame(browser);
  report.firstFrameMs = await page.evaluate(() => window.kalvex.firstFrameMs);
  report.mainMs = await page.evaluate(() => window.kalvex.mainMs);
  report.wallToFirstFrameMs = Date.now() - t0;
  await frames(page, 5);
  const state = await page.evaluate(() => window.kalvex.state());
  expect(state.scene, 'no scene is running');
  expect(state.renderer === 'opengl' && state.framesDrawn >= 5, `renderer ${state.renderer} drew ${state.framesDrawn} frames`);
  expect(state.screen[0] === LANDSCAPE.width && state.screen[1] === LANDSCAPE.height,
    `screen size ${state.screen} does not match the canvas ${LANDSCAPE.width}x${LANDSCAPE.height}`);
  expect(await page.evaluate(() => document.body.dataset.state) === 'running', 'page still shows loading');
  expect(errors.length === 0, `page errors: ${errors.join(' | ')}`);
  // Frames a second the game steps (the target is 45; software rendering may give fewer).
  const rate = await page.evaluate(() => new Promise((resolve) => {
    const f0 = window.kalvex.frames(), t0 = performance.now();
    setTimeout(() => resolve((window.kalvex.frames() - f0) * 1000 / (performance.now() - t0)), 1000);
  }));
  report.frameRate = rate;
  await ctx.close();
});

// ---- The workshop with the magazine rifle, played by finger ----
const gunState = async (page) => (await page.evaluate(() => window.kalvex.state())).gun;
// CSS pixels (top-left origin) of a part's screen position (pixels, bottom-left origin).
const cssOf = (state, part) => {
  const p = state.parts[part];
  if (!p) throw new Error(`the gun has no ${part} on screen`);
  return { x: p[0], y: LANDSCAPE.height - p[1] };
};
const byWorld = (state, from, wx, wy) => ({ x: from.x + wx * state.pixelsPerUnit[0], y: from.y - wy * state.pixelsPerUnit[1] });
async function settle(page) {
  await page.waitForFunction(() => { const g = window.kalvex.state().gun; return g && !g.inTransition; }, null, { timeout: 20000 });
}

test('the workshop rifle: magazine out and back, rack, select, fire', async (browser) => {
  const { ctx, page, cdp, errors } = await openGame(browser, '?scene=Build&gun=MagazineRifle', await returningPlayer(browser));
  await page.waitForFunction(() => { const s = window.kalvex.state(); return s.gun && s.gun.interaction; }, null, { timeout: 20000 });
  const f = new Fingers(cdp);
  let g = await gunState(page);
  expect(g.name === 'Gun_MagazineRifle' && g.bullets === 30 && !g.chambered && g.safety === 0,
    `unexpected starting rifle: ${JSON.stringify(g)}`);
  await expectGunDrawn(page, g);

  // Magazine: pulled down half a unit by the finger and pushed back home before letting go.
  const seat = cssOf(g, 'magazine');
  const out = byWorld(g, seat, 0, -0.5);
  await f.down(1, seat.x, seat.y);
  await frames(page, 2);
  for (let i = 1; i <= 6; i++) { await f.move(1, seat.x, seat.y + (out.y - seat.y) * i / 6); await frames(page, 1); }
  const pulled = await gunState(page);
  expect(pulled.magazineState === 1 && pulled.reloading, `magazine not in the finger's hold: ${JSON.stringify(pulled)}`);
  expect(Math.abs(cssOf(pulled, 'magazine').y - out.y) < 4, `magazine at ${cssOf(pulled, 'magazine').y}, finger at ${out.y}`);
  for (let i = 1; i <= 6; i++) { await f.move(1, seat.x, out.y + (seat.y - out.y) * i / 6); await frames(page, 1); }
  await f.up(1);
  await settle(page);
  g = await gunState(page);
  expect(g.magazineState === 0 && !g.reloading && g.bullets === 30, `magazine not seated again: ${JSON.stringify(g)}`);
  expect(Math.abs(cssOf(g, 'magazine').y - seat.y) < 1, 'magazine not back at its seat');

  // Rack the charging handle fully back and let it go: a round is chambered.
  const handle = cssOf(g, 'boltHandle');
  await f.drag(page, 2, handle, byWorld(g, handle, -1.2, 0), 6);
  await settle(page);
  g = await gunState(page);
  expect(g.chambered && g.bullets === 29, `racking did not chamber a round: ${JSON.stringify(g)}`);

  // Selector from safe to single fire, one tap at a time.
  for (let i = 0; i < 3 && g.safety !== 2; i++) {
    const at = cssOf(g, 'selector');
    await f.down(4 + i, at.x, at.y);
    await frames(page, 2);
    await f.up(4 + i);
    await frames(page, 12);
    await settle(page);
    g = await gunState(page);
  }
  expect(g.safety === 2, `selector not on single fire: ${g.safety}`);

  // Pull the trigger and hold it until the shot.
  const trigger = cssOf(g, 'trigger');
  const pulledTo = byWorld(g, trigger, -0.2, 0);
  await f.down(3, trigger.x, trigger.y);
  await frames(page, 2);
  for (let i = 1; i <= 3; i++) { await f.move(3, trigger.x + (pulledTo.x - trigger.x) * i / 3, trigger.y); await frames(page, 1); }
  await page.waitForFunction(() => window.kalvex.state().gun.fired >= 1, null, { timeout: 20000 });
  await frames(page, 10);
  await f.up(3);
  await settle(page);
  g = await gunState(page);
  expect(g.fired === 1 && g.failedShots === 0, `shots: ${g.fired} fired, ${g.failedShots} failed`);
  expect(g.bullets === 28 && g.chambered, `after one shot the magazine holds ${g.bullets}, chambered ${g.chambered}`);
  expect(errors.length === 0, `page errors: ${errors.join(' | ')}`);
  report.workshop = g;
  await ctx.close();
});

// ---- The shooting range: one shot by touch on the fire button ----
test('the shooting range opens and fires once by touch', async (browser) => {
  const { ctx, page, cdp, errors } = await openGame(browser, '?scene=ShootingRange');
  await page.waitForFunction(() => { const r = window.kalvex.state().range; return r && r.started && r.fireButton && r.magazine > 0; },
    null, { timeout: 20000 });
  const f = new Fingers(cdp);
  let r = (await page.evaluate(() => window.kalvex.state())).range;
  const magazine = r.magazine;
  const at = { x: r.fireButton[0], y: LANDSCAPE.height - r.fireButton[1] };
  await f.down(1, at.x, at.y);
  await frames(page, 3);
  await f.up(1);
  await page.waitForFunction(() => window.kalvex.state().range.bulletsFired >= 1, null, { timeout: 20000 });
  await frames(page, 20);
  r = (await page.evaluate(() => window.kalvex.state())).range;
  expect(r.bulletsFired === 1 && r.magazine === magazine - 1, `one press fired ${r.bulletsFired}, magazine ${magazine} -> ${r.magazine}`);
  expect(errors.length === 0, `page errors: ${errors.join(' | ')}`);
  report.range = r;
  await ctx.close();
});

// Frames a second of a page's animation loop over a second, counted in the page.
async function pageRate(page, counter) {
  return page.evaluate((expr) => new Promise((resolve) => {
    const count = new Function(`return ${expr}`);
    const f0 = count(), t0 = performance.now();
    setTimeout(() => resolve((count() - f0) * 1000 / (performance.now() - t0)), 1500);
  }), counter);
}

// An empty WebGL 2 page at the same size, with the game's context (multisampled unless the
// WebGL is a software one, as the game does), that only clears.
const EMPTY_PAGE = `<!doctype html><html><body style="margin:0;overflow:hidden"><canvas id="c"
  style="width:100vw;height:100vh;display:block"></canvas><script>
  const c = document.getElementById('c');
  c.width = Math.round(innerWidth * devicePixelRatio); c.height = Math.round(innerHeight * devicePixelRatio);
  const probe = document.createElement('canvas').getContext('webgl2');
  const info = probe.getExtension('WEBGL_debug_renderer_info');
  const software = /SwiftShader|llvmpipe|softpipe|Software/i.test(String(probe.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : probe.RENDERER)));
  const gl = c.getContext('webgl2', { alpha: false, depth: true, antialias: !software, preserveDrawingBuffer: false });
  // ?target=N: frames paced as the game paces them to its target frame rate.
  const target = Number(new URLSearchParams(location.search).get('target') || 0);
  window.cleared = 0;
  let next = 0, last = -1;
  const frame = (now) => {
    requestAnimationFrame(frame);
    if (target > 0 && last >= 0) {
      const period = 1000 / target;
      if (now + 1 < next) return;
      next = Math.max(next + period, now - period);
    } else next = now + (target > 0 ? 1000 / target : 0);
    last = now;
    gl.clearColor(0.2, 0.2, 0.22, 1); gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    window.cleared++;
  };
  requestAnimationFrame(frame);
</script></body></html>`;

test('a phone screen (915x412 at pixel ratio 2): the rifle is drawn and fires', async (browser) => {
  const ctx = await browser.newContext({ viewport: { width: PHONE.width, height: PHONE.height }, hasTouch: true,
    isMobile: true, deviceScaleFactor: PHONE.pixelRatio });
  const { page, cdp } = await openGame(browser, '?scene=Build&gun=MagazineRifle', await returningPlayer(browser, ctx));
  await page.waitForFunction(() => { const s = window.kalvex.state(); return s.gun && s.gun.interaction; }, null, { timeout: 20000 });
  const s = await page.evaluate(() => window.kalvex.state());
  expect(s.screen[0] === PHONE.width * PHONE.pixelRatio && s.screen[1] === PHONE.height * PHONE.pixelRatio,
    `screen ${s.screen} on a ${PHONE.width}x${PHONE.height} screen at pixel ratio ${PHONE.pixelRatio}`);
  await expectGunDrawn(page, s.gun);
  // Rack and hold the trigger on continuous fire: the frame rate is read while it fires.
  const f = new Fingers(cdp);
  const scale = 1 / PHONE.pixelRatio;
  const css = (p) => ({ x: p[0] * scale, y: PHONE.height - p[1] * scale });
  const ppu = s.gun.pixelsPerUnit[0] * scale;
  const handle = css(s.gun.parts.boltHandle);
  await f.drag(page, 1, handle, { x: handle.x - 1.2 * ppu, y: handle.y }, 6);
  await settle(page);
  let g = await gunState(page);
  expect(g.chambered, `racking did not chamber a round: ${JSON.stringify(g)}`);
  for (let i = 0; i < 3 && g.safety !== 2; i++) {
    const at = css(g.parts.selector);
    await f.down(4 + i, at.x, at.y);
    await frames(page, 2);
    await f.up(4 + i);
    await frames(page, 12);
    await settle(page);
    g = await gunState(page);
  }
  const trigger = css(g.parts.trigger);
  await f.down(3, trigger.x, trigger.y);
  await frames(page, 2);
  for (let i = 1; i <= 3; i++) { await f.move(3, trigger.x - 0.2 * ppu * i / 3, trigger.y); await frames(page, 1); }
  await page.waitForFunction(() => window.kalvex.state().gun.fired >= 1, null, { timeout: 20000 });
  report.phoneGameRate = await pageRate(page, 'window.kalvex.frames()');
  await f.up(3);
  await frames(page, 3);
  expect((await gunState(page)).fired >= 1, 'the rifle did not fire on the phone screen');
  for (const [key, target] of [['phoneEmptyRate', 0], ['phoneEmptyPacedRate', GAME_TARGET_FPS]]) {
    const empty = await ctx.newPage();
    watchPage(empty);
    await empty.route('**/empty.html*', (route) => route.fulfill({ contentType: 'text/html', body: EMPTY_PAGE }));
    await empty.goto(`${baseUrl}/empty.html?target=${target}`);
    await empty.waitForFunction(() => window.cleared > 5);
    report[key] = await pageRate(empty, 'window.cleared');
    await empty.close();
  }
  await ctx.close();
});

// Bytes on the wire for a file fetched as a browser does (compressed when the server can).
function fetchRaw(url, encoding) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers: { 'Accept-Encoding': encoding } }, (res) => {
      let bytes = 0;
      res.on('data', (d) => { bytes += d.length; });
      res.on('end', () => resolve({ status: res.statusCode, bytes, coding: res.headers['content-encoding'] || 'identity' }));
    }).on('error', reject);
  });
}

test('the site downloads compressed, within 1 MiB', async () => {
  const files = ['index.html', 'kalvex-page.js', 'kalvex.css', 'kalvex.js', 'kalvex.wasm', 'kalvex.data'];
  let total = 0;
  for (const f of files) {
    const r = await fetchRaw(`${baseUrl}/${f}`, 'gzip, deflate, br');
    expect(r.status === 200 && r.coding !== 'identity', `${f}: status ${r.status}, sent as ${r.coding}`);
    const plain = await fetchRaw(`${baseUrl}/${f}`, 'identity');
    expect(plain.status === 200 && plain.coding === 'identity' && plain.bytes === fs.statSync(path.join(site, f)).size,
      `${f} without compression: ${plain.coding}, ${plain.bytes} B`);
    total += r.bytes;
  }
  report.download = `${(total / 1024).toFixed(0)} KiB compressed for ${files.length} files`;
  expect(total <= 1048576, `the site is ${total} B compressed, over 1 MiB`);
});

test('touches reach the game as fingers with ids, mouse as finger 0', async (browser) => {
  const { ctx, page, cdp } = await openGame(browser);
  const f = new Fingers(cdp);
  const H = LANDSCAPE.height;
  await f.down(11, 100, 200);
  await frames(page, 2);
  let t = touchesByFinger(await page.evaluate(() => window.kalvex.state()));
  expect(t[0] && near(t[0].position[0], 100) && near(t[0].position[1], H - 200),
    `first finger not at (100, ${H - 200}) from the bottom-left: ${JSON.stringify(t)}`);
  await f.down(42, 300, 400);
  await f.move(11, 150, 250);
  await frames(page, 2);
  t = touchesByFinger(await page.evaluate(() => window.kalvex.state()));
  expect(t[1] && near(t[1].position[0], 300) && near(t[1].position[1], H - 400), `second finger: ${JSON.stringify(t)}`);
  expect(near(t[0].position[0], 150) && near(t[0].position[1], H - 250), `moved finger: ${JSON.stringify(t)}`);
  // A new touch takes the lowest free finger id.
  await f.up(11);
  await frames(page, 2);
  await f.down(7, 500, 100);
  await frames(page, 2);
  t = touchesByFinger(await page.evaluate(() => window.kalvex.state()));
  expect(t[0] && near(t[0].position[0], 500) && t[1], `reused finger 0: ${JSON.stringify(t)}`);
  await f.up(7);
  await f.up(42);
  await frames(page, 3);
  expect((await page.evaluate(() => window.kalvex.state())).touches.length === 0, 'fingers still down after release');

  await page.mouse.move(640, 360);
  await page.mouse.down();
  await frames(page, 2);
  let s = await page.evaluate(() => window.kalvex.state());
  t = touchesByFinger(s);
  expect(t[0] && near(t[0].position[0], 640) && near(t[0].position[1], H - 360), `mouse: ${JSON.stringify(s.touches)}`);
  await page.mouse.up();
  await frames(page, 3);
  s = await page.evaluate(() => window.kalvex.state());
  expect(s.touches.length === 0, `mouse finger still down: ${JSON.stringify(s.touches)}`);
  await ctx.close();
});

test('a high-density screen gets its full pixel count', async (browser) => {
  const ctx = await browser.newContext({ viewport: LANDSCAPE, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });
  const { page, cdp } = await openGame(browser, '', ctx);
  let s = await page.evaluate(() => window.kalvex.state());
  expect(s.screen[0] === 2 * LANDSCAPE.width && s.screen[1] === 2 * LANDSCAPE.height, `screen ${s.screen}`);
  const f = new Fingers(cdp);
  await f.down(5, 100, 200);
  await frames(page, 2);
  const t = touchesByFinger(await page.evaluate(() => window.kalvex.state()));
  expect(t[0] && near(t[0].position[0], 200, 2.01) && near(t[0].position[1], 2 * (LANDSCAPE.height - 200), 2.01),
    `finger at ${JSON.stringify(t)}`);
  await f.up(5);
  await ctx.close();
});

test('device motion becomes the acceleration in g', async (browser) => {
  const { ctx, page } = await openGame(browser);
  const before = (await page.evaluate(() => window.kalvex.state())).acceleration;
  expect(before[2] === -1, `resting acceleration is ${before}`);
  // Held upright in landscape: gravity along the device's x axis.
  await page.evaluate(() => window.dispatchEvent(new DeviceMotionEvent('devicemotion', {
    accelerationIncludingGravity: { x: 9.80665, y: 0, z: -4.903325 }, interval: 16 })));
  await frames(page, 1);
  const a = (await page.evaluate(() => window.kalvex.state())).acceleration;
  expect(near(a[0], -1, 1e-5) && near(a[1], 0, 1e-5) && near(a[2], 0.5, 1e-5), `acceleration ${a}`);
  await ctx.close();
});

test('portrait shows the turn notice and pauses; landscape resumes', async (browser) => {
  const { ctx, page } = await openGame(browser);
  await page.setViewportSize({ width: 720, height: 1280 });
  await page.waitForFunction(() => document.body.classList.contains('portrait'));
  expect(await page.isVisible('#turn'), 'turn notice not visible in portrait');
  await pageFrames(page, 3);
  const before = await page.evaluate(() => window.kalvex.frames());
  await pageFrames(page, 10);
  const after = await page.evaluate(() => window.kalvex.frames());
  expect(after === before, `game advanced ${after - before} frames in portrait`);
  // Back in landscape, at another window size: the canvas follows the window.
  await page.setViewportSize({ width: 1024, height: 600 });
  await frames(page, 3);
  expect(!(await page.isVisible('#turn')), 'turn notice still visible in landscape');
  const s = await page.evaluate(() => window.kalvex.state());
  expect(s.screen[0] === 1024 && s.screen[1] === 600, `screen ${s.screen} after resizing the window to 1024x600`);
  await ctx.close();
});

// ---- The main menu: a swipe to the next gun, then a tap opens it in the workshop ----
test('the menu by touch: swipe to the next gun and open it in the workshop', async (browser) => {
  const { ctx, page, cdp, errors } = await openGame(browser, '?scene=MainMenu');
  const menu = async () => (await page.evaluate(() => window.kalvex.state())).menu;
  await page.waitForFunction(() => { const m = window.kalvex.state().menu; return m && m.initialized; }, null, { timeout: 30000 });
  // A fresh player finds the calendar open on the day-1 reward: the back key closes it.
  await frames(page, 10);
  await page.keyboard.press('Escape');
  await frames(page, 20);
  let m = await menu();
  expect(m.selected === 'MagazineRifle' && m.selectedIndex === 0, `the menu opened on ${m.selected} (${m.selectedIndex})`);
  expect(m.quitShown === false, 'the browser menu shows Quit');
  const css = (p) => ({ x: p[0], y: LANDSCAPE.height - p[1] });
  const from = css(m.tile);
  const f = new Fingers(cdp);
  await f.drag(page, 0, from, { x: from.x - m.tile[2] * 0.8, y: from.y }, 14);
  await page.waitForFunction(() => { const s = window.kalvex.state().menu; return s && s.selected === 'AssaultRifle'; }, null, { timeout: 10000 });
  await frames(page, 45);
  m = await menu();
  expect(m.selectedIndex === 1 && m.open, `after the swipe: ${JSON.stringify(m)}`);
  const open = css(m.open);
  await f.down(0, open.x, open.y);
  await frames(page, 2);
  await f.up(0);
  await page.waitForFunction(() => { const s = window.kalvex.state(); return s.scene === 'Build' && s.gun && s.gun.interaction; }, null, { timeout: 30000 });
  const g = await gunState(page);
  expect(g.name === 'Gun_AssaultRifle', `the workshop opened ${g.name}`);
  expect(errors.length === 0, `page errors: ${errors.join(' | ')}`);
  await ctx.close();
});

test('player data survives a reload', async (browser) => {
  const ctx = await browser.newContext({ viewport: LANDSCAPE, hasTouch: true, isMobile: true, deviceScaleFactor: 1 });
  let { page } = await openGame(browser, '', ctx);
  const value = `kept-${Date.now()}`;
  await page.evaluate((v) => window.kalvex.setPref('web.test.value', v), value);
  await frames(page, 2);  // written at the end of the frame, then synced
  await page.waitForFunction(() => !window.kalvex.syncing() && window.kalvex.saved > 0, null, { timeout: 20000 });
  await page.close();
  ({ page } = await openGame(browser, '', ctx));
  const back = await page.evaluate(() => window.kalvex.getPref('web.test.value'));
  expect(back === value, `preference after reload is '${back}', wanted '${value}'`);
  await ctx.close();
});

// ---- Runner ----
let baseUrl = '';
async function main() {
  for (const f of ['index.html', 'kalvex.js', 'kalvex.wasm', 'kalvex.data']) {
    if (!fs.existsSync(path.join(site, f))) {
      console.error(`missing ${path.join(site, f)}: build the web target first (scripts/web --build-only)`);
      process.exit(2);
    }
  }
  const { server, port } = await serve(site);
  baseUrl = `http://127.0.0.1:${port}`;
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
      '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required'],
  });
  let passed = 0, failed = 0;
  try {
    for (const c of cases) {
      if (only && !c.name.includes(only)) continue;
      const t0 = Date.now();
      caseErrors = [];
      try {
        await c.fn(browser);
        expect(caseErrors.length === 0, `console errors or warnings: ${caseErrors.join(' | ')}`);
        passed++;
        console.log(`ok   ${c.name} (${Date.now() - t0} ms)`);
      } catch (e) {
        failed++;
        console.log(`FAIL ${c.name}: ${e.message}`);
      }
    }
  } finally {
    await browser.close();
    server.removeAllListeners('exit');
    server.kill();
  }
  const sizes = ['kalvex.wasm', 'kalvex.js'].map((f) => fs.statSync(path.join(site, f)).size);
  console.log(`size: kalvex.wasm ${sizes[0]} B, kalvex.js ${sizes[1]} B, together ${((sizes[0] + sizes[1]) / 1048576).toFixed(2)} MiB`);
  if (report.frameRate !== undefined) console.log(`frame rate: ${report.frameRate.toFixed(1)} frames a second (target 45)`);
  if (report.phoneGameRate !== undefined && report.phoneEmptyRate !== undefined)
    console.log(`phone ${PHONE.width}x${PHONE.height} at pixel ratio ${PHONE.pixelRatio}: the firing workshop ${report.phoneGameRate.toFixed(1)} frames a second; ` +
      `an empty WebGL page that only clears ${report.phoneEmptyPacedRate.toFixed(1)} paced to the game's ${GAME_TARGET_FPS} target ` +
      `(${(report.phoneGameRate / report.phoneEmptyPacedRate).toFixed(2)}x), ${report.phoneEmptyRate.toFixed(1)} unpaced ` +
      `(${(report.phoneGameRate / report.phoneEmptyRate).toFixed(2)}x)`);
  if (report.download) console.log(`download: ${report.download}`);
  if (report.workshop) console.log(`workshop: ${report.workshop.fired} fired, magazine ${report.workshop.bullets}/${report.workshop.maxBullets}`);
  if (report.firstFrameMs !== undefined)
    console.log(`first frame: ${report.firstFrameMs.toFixed(0)} ms after navigation start, game code running from ${report.mainMs.toFixed(0)} ms (${report.wallToFirstFrameMs} ms wall clock from goto)`);
  console.log(`web: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}

main().catch((e) => { console.error(e); process.exit(1); });
