// The browser build's speed beside the native program's, in one run: k = 20
// (the golden battery), 1,000,000 simulated individuals, one thread, the
// median of a few runs each of
//   native   tessaline-cli --threads 1 (the widest vectors this processor has)
//   native, 2 lanes  the same with TESSALINE_TARGETS=sse4 (two doubles a
//            vector, as WebAssembly SIMD has)
//   node     build-web/tessaline-cli.js --threads 1
//   page     build-web/tessaline.html in headless chromium, from Compute to
//            the report, with the longest delay of a 50 ms timer on the
//            page meanwhile (the page's responsiveness)
//   native, N threads / page, N threads   the same on every core (N), the
//            page served with cross-origin isolation from a local server
//
//   node bench/web-speed.mjs NATIVE_CLI BUILD_WEB_DIR [RUNS]
// (scripts/bench-web builds what is missing and runs it).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(root, 'web', 'package.json'));
const puppeteer = require('puppeteer-core');
const { serveIsolated } = await import(pathToFileURL(join(root, 'web/test/isolated-server.mjs')).href);
const [nativeCli, webDir, runsText] = process.argv.slice(2);
const runs = Number(runsText || 3);
const battery = join(root, 'tests/data/golden/k20.txt');
const args = ['--threads', '1', '--trials', '1000000', '--format', 'csv', battery];

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
function timed(command, commandArgs, env = {}) {
  const start = process.hrtime.bigint();
  const output = execFileSync(command, commandArgs,
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, ...env } });
  return { seconds: Number(process.hrtime.bigint() - start) / 1e9, output };
}

const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
// The page opened from disk (one thread), and served with cross-origin
// isolation (threads, one per core).
const server = await serveIsolated(join(webDir, 'tessaline.html'));
async function open(url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.$eval('#matrix', (e, t) => { e.value = t; e.dispatchEvent(new Event('change')); }, readFileSync(battery, 'utf8'));
  await page.waitForFunction(() => document.querySelector('#k').value === '20');
  return page;
}
const page = await open(pathToFileURL(join(webDir, 'tessaline.html')).href);
const served = await open(`${server.url}/tessaline.html`);
const cores = await served.evaluate(() => Math.min(navigator.hardwareConcurrency, 64));

async function pageRun(page) {
  await page.bringToFront();
  await page.$eval('#report', (e) => { e.textContent = ''; });
  await page.evaluate(() => {
    window.benchLag = 0;
    let last = performance.now();
    window.benchTimer = setInterval(() => {
      const now = performance.now();
      window.benchLag = Math.max(window.benchLag, now - last - 50);
      last = now;
    }, 50);
    window.benchStart = performance.now();
  });
  await page.click('#compute');
  await page.waitForFunction(() => document.querySelector('#report').textContent, { timeout: 600000, polling: 20 });
  return page.evaluate(() => {
    clearInterval(window.benchTimer);
    return { seconds: (performance.now() - window.benchStart) / 1000, lag: window.benchLag };
  });
}

const rows = { native: [], 'native, 2 lanes': [], node: [], page: [] };
rows[`native, ${cores} threads`] = [];
rows[`page, ${cores} threads`] = [];
let lag = 0;
let nativeCsv = '';
let nodeCsv = '';
for (let n = 0; n < runs; ++n) {
  const native = timed(nativeCli, args);
  rows.native.push(native.seconds);
  nativeCsv = native.output;
  rows['native, 2 lanes'].push(timed(nativeCli, args, { TESSALINE_TARGETS: 'sse4' }).seconds);
  const node = timed('node', [join(webDir, 'tessaline-cli.js'), ...args]);
  rows.node.push(node.seconds);
  nodeCsv = node.output;
  const inPage = await pageRun(page);
  rows.page.push(inPage.seconds);
  lag = Math.max(lag, inPage.lag);
  rows[`native, ${cores} threads`].push(timed(nativeCli, ['--threads', String(cores), ...args.slice(2)]).seconds);
  const onThreads = await pageRun(served);
  rows[`page, ${cores} threads`].push(onThreads.seconds);
  lag = Math.max(lag, onThreads.lag);
}
await browser.close();
server.close();

const base = median(rows.native);
console.log(`k = 20, 1,000,000 trials, one thread unless said; median of ${runs} runs`);
console.log('where                seconds   ratio to native');
for (const [name, values] of Object.entries(rows))
  console.log(`${name.padEnd(18)} ${median(values).toFixed(3).padStart(9)}   ${(median(values) / base).toFixed(2).padStart(6)}`);
console.log(`page: the longest delay of a 50 ms timer during a run: ${lag.toFixed(0)} ms`);
console.log(`the same numbers native and in node: ${nativeCsv === nodeCsv ? 'yes' : 'NO'}`);
console.log(`page size: ${readFileSync(join(webDir, 'tessaline.html')).length} bytes`);
