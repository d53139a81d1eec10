// The page driven as a user drives it, in Debian's headless chromium: each
// check compares what the page shows or downloads with the golden files or
// with tessaline-cli.js given the same input, so the page adds nothing of
// its own to the numbers. Ends with an accessibility check (axe-core): no
// serious or critical violation.
//
//   node web/test/page-test.mjs PAGE.html [--cli tessaline-cli.js] [--screenshots DIR]
//
// tessaline-cli.js is taken from beside the page unless --cli names it.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serveIsolated } from './isolated-server.mjs';

const require = createRequire(import.meta.url);
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = resolve(process.argv[2]);
const shotsAt = process.argv.indexOf('--screenshots');
const shots = shotsAt > 0 ? process.argv[shotsAt + 1] : null;
const cliAt = process.argv.indexOf('--cli');
const cliPath = cliAt > 0 ? resolve(process.argv[cliAt + 1]) : join(dirname(pagePath), 'tessaline-cli.js');
const golden = join(root, 'tests/simulation/golden');
const k3 = join(root, 'tests/cli/data/k3.txt');
const work = mkdtempSync(join(tmpdir(), 'tessaline-page-'));

function cli(args, { allowFailure = false } = {}) {
  try {
    return execFileSync('node', [cliPath, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    if (allowFailure) return error.stdout;
    throw error;
  }
}

let failures = 0;
function check(name, ok, detail = '') {
  if (ok) { console.log(`ok   ${name}`); return; }
  failures += 1;
  console.log(`FAIL ${name}${detail ? `\n     ${detail}` : ''}`);
}
function firstDifference(a, b) {
  const x = a.split('\n');
  const y = b.split('\n');
  for (let n = 0; n < Math.max(x.length, y.length); ++n)
    if (x[n] !== y[n]) return `line ${n + 1}: ${JSON.stringify(x[n])} vs ${JSON.stringify(y[n])}`;
  return '';
}
function same(name, actual, expected) { check(name, actual === expected, firstDifference(actual, expected)); }

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
  // Scrollbars drawn as a user's browser draws them: the grid's must show.
  ignoreDefaultArgs: ['--hide-scrollbars'],
});
const downloads = join(work, 'downloads');
const page = await browser.newPage();
const pageErrors = [];
page.on('pageerror', (error) => pageErrors.push(error.message));
const session = await page.createCDPSession();
await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
await page.setViewport({ width: 1280, height: 900 });
// Every calculation the page asks of its core, counted as the page posts it
// to a worker: a download must ask none.
await page.evaluateOnNewDocument(() => {
  window.calculations = 0;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function count(message, ...rest) {
    if (message && message.type === 'calculate') window.calculations += 1;
    return post.call(this, message, ...rest);
  };
});
const calculations = () => page.evaluate(() => window.calculations);
const url = pathToFileURL(pagePath).href;
await page.goto(url);

const value = (id) => page.$eval(id, (e) => ('value' in e && e.tagName !== 'PRE' ? e.value : e.textContent));
async function setText(id, text) {
  await page.$eval(id, (e, t) => { e.value = t; }, text);
}
// Types the matrix text as a paste into the matrix text box.
async function pasteMatrix(text) {
  await page.$eval('#matrix', (e, t) => { e.value = t; e.dispatchEvent(new Event('paste')); }, text);
  await page.waitForFunction(() => /tests read|:/.test(document.querySelector('#matrix-status').textContent));
}
async function computeAndWait(button = '#compute') {
  await page.$eval('#report', (e) => { e.textContent = ''; });
  await page.$eval('#message', (e) => { e.textContent = ''; });
  await page.click(button);
  await page.waitForFunction(
    () => document.querySelector('#report').textContent || document.querySelector('#message').textContent,
    { timeout: 120000 });
}
// A Compute that is refused, the last report left where it was: settles
// once the page says why.
async function computeRefused(button = '#compute') {
  await page.$eval('#message', (e) => { e.textContent = ''; });
  await page.click(button);
  await page.waitForFunction(() => document.querySelector('#message').textContent, { timeout: 120000 });
}
async function downloaded(button, name) {
  const file = join(downloads, name);
  rmSync(file, { force: true });
  await page.click(button);
  for (let n = 0; n < 600 && !existsSync(file); ++n) await new Promise((r) => setTimeout(r, 100));
  await new Promise((r) => setTimeout(r, 200));
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}
// A screenshot of the page as it is, with --screenshots DIR.
async function shot(name, fullPage = false) {
  if (shots) await page.screenshot({ path: join(shots, `${name}.png`), fullPage });
}
async function clearStatus() { await page.$eval('#matrix-status', (e) => { e.textContent = ''; }); }

// ---- a whole run: the golden reports ---------------------------------
await clearStatus();
await pasteMatrix(readFileSync(k3, 'utf8'));
check('a pasted matrix sets k', (await value('#k')) === '3');
await page.select('#level', '5');
const before = await calculations();
await computeAndWait();
check('a Compute asks the core one calculation', (await calculations()) === before + 1);
// A golden report as the program writes it: the report's lines, then its
// appendix, whose version line names this build's version.
const version = cli(['--version']).trim().split(' ').pop();
check('the footer names the version tessaline-cli gives', (await page.$eval('#version', (e) => e.textContent)) === version);
const goldenReport = (name, appendix) => readFileSync(join(golden, name), 'utf8') +
  readFileSync(join(golden, appendix), 'utf8').replace('@VERSION@', version);
same('the report of k3.txt is the golden one', await value('#report'), goldenReport('k3_level5.txt', 'k3_level5_appendix.txt'));
check('the chart is the core\'s SVG', (await page.$$('#chart svg')).length === 1);
same('the report download', await downloaded('#download-report', 'tessaline-report.txt'),
  goldenReport('k3_level5.txt', 'k3_level5_appendix.txt'));
same('the CSV download', await downloaded('#download-csv', 'tessaline.csv'), cli(['--format', 'csv', k3]));
same('the JSON download', await downloaded('#download-json', 'tessaline.json'), cli(['--format', 'json', k3]));
writeFileSync(join(work, 'chart.svg'), '');
cli(['--plot', join(work, 'chart.svg'), k3]);
same('the SVG download', await downloaded('#download-svg', 'tessaline-chart.svg'), readFileSync(join(work, 'chart.svg'), 'utf8'));
const png = await downloaded('#download-png', 'tessaline-chart.png');
check('the PNG download is a PNG', png.startsWith('\ufffdPNG'));
const savedMatrix = await downloaded('#download-matrix', 'matrix.txt');
writeFileSync(join(work, 'saved.txt'), savedMatrix);
same('the saved matrix runs as the matrix', cli([join(work, 'saved.txt')]), cli([k3]));
check('the downloads ask the core no calculation', (await calculations()) === before + 1,
  `${(await calculations()) - before} calculations`);

await page.select('#level', '7');
await setText('#notes', 'Patient 17, retest after six months\nSecond line of notes');
await computeAndWait();
same('the report with notes is the golden one', await value('#report'),
  goldenReport('k3_level7_notes.txt', 'k3_level7_appendix.txt'));
await setText('#notes', '');
await page.select('#level', '5');

// ---- other criteria: the command line's options, from the page's fields
await page.$eval('#more-criteria', (e) => { e.open = true; });
await setText('#cutoff', '7');
await setText('#rules', '2:5\n1:2');
await computeAndWait();
same('an own criterion and rules run as the command line runs them', await value('#report'),
  cli(['--level', '5', '--cutoff', '7', '--rule', '2:5', '--rule', '1:2', k3]));
await setText('#cutoff', '');
await setText('#rules', '');
await page.select('#level', 'all');
await computeAndWait();
same('all ten levels run as --level all', await value('#report'), cli(['--level', 'all', k3]));
await page.select('#level', '5');

// ---- pastes of other layouts, into the grid --------------------------
const square = 'Vocabulary,Similarities,Coding\n1,0.6,0.3\n0.6,1,0.25\n0.3,0.25,1\n';
await clearStatus();
await page.$eval('#cell-2-1', (cell, text) => {
  const data = new DataTransfer();
  data.setData('text/plain', text);
  cell.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
}, square);
await page.waitForFunction(() => /tests read/.test(document.querySelector('#matrix-status').textContent));
check('a full square with names pasted into a cell fills the grid',
  (await value('#cell-3-2')) === '0.250' && (await value('#cell-3-1')) === '0.300');
check('a cell is named by its row and column',
  (await page.$eval('#cell-3-1', (e) => e.getAttribute('aria-label'))) === 'row 3 Coding, column 1 Vocabulary');
writeFileSync(join(work, 'square.csv'), square);
await computeAndWait();
same('the pasted square runs as the command line runs it', await value('#report'), cli([join(work, 'square.csv')]));

await clearStatus();
await pasteMatrix('1\nnot a number 1\n');
check('a matrix text that cannot be read is told, naming the line',
  /line 2/.test(await value('#matrix-status')), await value('#matrix-status'));

// ---- texts from outside: markup in names, pastes of megabytes -------------
// Names are text wherever the page shows them: in the grid, the cells'
// names, the report and the messages; nothing in them becomes an element or
// runs.
const hostileNames = ['<img src=x onerror=window.pwned=1>', '<script>window.pwned=2</script>', '"<b>Bold</b> &amp; it"'];
const hostileShown = ['<img src=x onerror=window.pwned=1>', '<script>window.pwned=2</script>', '<b>Bold</b> &amp; it'];
await clearStatus();
await pasteMatrix(`\t${hostileNames.join('\t')}\n${hostileNames[0]}\t1\n${hostileNames[1]}\t0.5\t1\n` +
  `${hostileNames[2]}\t0.25\t-0.1\t1\n`);
const headers = await page.$$eval('#grid thead th', (cells) => cells.map((c) => c.textContent));
check('names with markup head the grid as they are written',
  JSON.stringify(headers) === JSON.stringify(hostileShown.map((name, n) => `${n + 1} ${name}`)), JSON.stringify(headers));
await setText('#tests', '<svg onload=window.pwned=3>,1');
await computeAndWait();
check('a message quoting a name with markup shows it as text',
  (await value('#message')).includes("'<svg onload=window.pwned=3>'"), await value('#message'));
await setText('#tests', '');
await computeAndWait();
check('the report shows names with markup as text', (await value('#report')).includes(hostileShown[1]));
const foreign = await page.evaluate(() => ({
  pwned: window.pwned || null,
  elements: document.querySelectorAll('#grid img, #grid script, #grid b, #report *, #message *, #matrix-status *').length,
}));
check('no name became an element or ran', foreign.pwned === null && foreign.elements === 0, JSON.stringify(foreign));
// A paste of megabytes is read as any other (it is handed to the core in its
// heap, never on its stack), and the core answers the next paste; one beyond
// the bound of a file is refused before the core sees it.
await clearStatus();
await page.evaluate(() => {
  const line = `${'0.1 '.repeat(50)}\n`;
  const e = document.querySelector('#matrix');
  e.value = `1\n0.5 1\n${line.repeat(Math.ceil((3 << 20) / line.length))}`;
  e.dispatchEvent(new Event('paste'));
});
await page.waitForFunction(() => document.querySelector('#matrix-status').textContent, { timeout: 120000 });
check('a paste of 3 MB is read, its fault named', /line 3: row 3 holds 50 numbers/.test(await value('#matrix-status')),
  await value('#matrix-status'));
await clearStatus();
await pasteMatrix(readFileSync(k3, 'utf8'));
check('the core reads the next paste after one of 3 MB', /3 tests read/.test(await value('#matrix-status')),
  await value('#matrix-status'));

// ---- a file chosen ---------------------------------------------------------
const batteries = join(root, 'tests/data/batteries');
await clearStatus();
await (await page.$('#matrix-file')).uploadFile(join(batteries, 'battery10-quoted.csv'));
await page.waitForFunction(() => document.querySelector('#matrix-status').textContent);
check('a chosen CSV file fills the grid, with its names', (await value('#k')) === '10' &&
  (await page.$eval('#cell-2-1', (e) => e.getAttribute('aria-label'))).startsWith('row 2 Similarities'),
  await value('#matrix-status'));
await clearStatus();
await (await page.$('#matrix-file')).uploadFile(join(batteries, 'battery10.xlsx'));
await page.waitForFunction(() => document.querySelector('#matrix-status').textContent);
check('a spreadsheet is told apart and the way to read it said',
  /^battery10\.xlsx.*spreadsheet.*CSV or text/.test(await value('#matrix-status')), await value('#matrix-status'));
await pasteMatrix(readFileSync(k3, 'utf8'));

// ---- a typed cell ------------------------------------------------------
await page.click('#cell-2-1', { clickCount: 3 });
await page.keyboard.type('0.55');
await page.keyboard.press('Tab');
await page.waitForFunction(() => /0\.55/.test(document.querySelector('#matrix').value), { timeout: 10000 })
  .catch(() => {});
check('a typed cell goes into the matrix text, as the core writes it', /0\.550[\t ]1\.000/.test(await value('#matrix')),
  await value('#matrix'));

// ---- Compute takes what the form shows ---------------------------------
// A matrix typed into the text box and Compute pressed at once: the typed
// matrix is run, not the grid's earlier one; so is a text a script put in
// the box without any event.
const k4 = 'Vocabulary 1\nSimilarities 0.7 1\nCoding 0.3 0.35 1\nMatrices 0.5 0.55 0.4 1\n';
writeFileSync(join(work, 'k4.txt'), k4);
await page.click('#matrix');
await page.keyboard.down('Control');
await page.keyboard.press('a');
await page.keyboard.up('Control');
await page.keyboard.type(k4);
await computeAndWait();
same('a matrix typed and computed at once is the one run', await value('#report'), cli([join(work, 'k4.txt')]));
await pasteMatrix(readFileSync(k3, 'utf8'));
await page.$eval('#matrix', (e, t) => { e.value = t; }, k4);
await computeAndWait();
same('a matrix text put in the box without an event is the one run', await value('#report'), cli([join(work, 'k4.txt')]));
await page.$eval('#matrix', (e) => { e.value = '1\nnot a number 1\n'; });
await computeRefused();
check('a typed matrix that cannot be read stops the Compute: no report, the reason said',
  /line 2/.test(await value('#message')) && (await value('#report')) === '' &&
  /^No report: /.test(await value('#report-state')) && (await value('#k')) === '4',
  `${await value('#message')} | ${await value('#report-state')}`);
await pasteMatrix(readFileSync(k3, 'utf8'));

// ---- an error from the core, shown at its field ---------------------------
await page.click('#cell-2-1', { clickCount: 3 });
await page.keyboard.type('abc');
await computeAndWait();
check('a cell the core cannot read is told, naming its row and column',
  (await value('#message')) === "The matrix: row 2, column 1: 'abc' is not a number", await value('#message'));
await page.click('#cell-2-1', { clickCount: 3 });
await page.keyboard.type('0.5');
await computeAndWait();
await page.$eval('#trials', (e) => { e.value = '12.5'; });
await computeRefused();
check('a field the core refuses is named, marked and focused',
  (await value('#message')) === "trials must be a whole number from 1 to 1000000000000, not '12.5'" &&
  (await page.evaluate(() => document.activeElement.id)) === 'trials' &&
  (await page.$eval('#trials', (e) => e.getAttribute('aria-invalid'))) === 'true', await value('#message'));
check('a refused Compute leaves no earlier report as if current, nor a bar beside "Done."',
  (await value('#report')) === '' && /^No report: trials must be/.test(await value('#report-state')) &&
  (await page.$eval('#progress', (e) => e.value)) === 0 && (await value('#progress-text')) !== 'Done.' &&
  (await page.$eval('#download-csv', (e) => e.disabled)), `${await value('#report-state')} | ${await value('#progress-text')}`);
await page.$eval('#trials', (e) => { e.value = '1000000'; });

// ---- the repair offer ---------------------------------------------------
const notPositive = '1\n0.9 1\n0.9 -0.9 1\n';
writeFileSync(join(work, 'not-positive.txt'), notPositive);
await clearStatus();
await pasteMatrix(notPositive);
// The offer is a dialog of the page's own, in plain words with the tests'
// names, each button saying what it does; never the browser's confirm box.
let browserDialogs = 0;
page.on('dialog', async (dialog) => { browserDialogs += 1; await dialog.dismiss(); });
await page.click('#compute');
await page.waitForSelector('#repair-dialog[open]', { timeout: 120000 });
const offerWords = await page.$eval('#repair-dialog', (e) => e.textContent);
await shot('repair-dialog');
const question = await page.$eval('#repair-question', (e) => e.textContent);
check('the refusal offers the nearest valid matrix with its smallest eigenvalue',
  /not positive definite/.test(question) && /smallest eigenvalue is -/.test(question), question);
check('the repair offer is a dialog of the page, in plain words with the tests\' names',
  browserDialogs === 0 && /cannot all hold at once/.test(offerWords) && /Test \d with Test \d/.test(offerWords) &&
  /"Put the nearest valid matrix in the grid" puts it in the grid/.test(offerWords) &&
  /"Keep my matrix" leaves the grid as you typed it/.test(offerWords) && !/--repair/.test(offerWords), offerWords);
check('the dialog takes the keyboard: its first button has the focus',
  (await page.evaluate(() => document.activeElement.id)) === 'repair-take');
await page.keyboard.press('Enter');
await page.waitForFunction(() => /nearest valid/.test(document.querySelector('#matrix-status').textContent), { timeout: 120000 });
const marked = await page.$$eval('#grid input.repaired', (cells) => cells.map((c) => c.getAttribute('aria-label')));
check('the cells the repair changed are marked with their values before',
  marked.length > 0 && marked.every((label) => /changed by the repair from -?0\.9/.test(label)), JSON.stringify(marked));
// The command line says each change its repair makes ("row 3, column 1:
// 0.9 -> 0.636"); the grid holds the same repair, and nothing else changed.
const repairRun = spawnSync('node', [cliPath, '--repair', '--repair-limit', '2', join(work, 'not-positive.txt')],
  { encoding: 'utf8' });
// (Its warning names the large changes again.)
const changes = new Map([...repairRun.stderr.matchAll(/row (\d), column (\d): (\S+) -> (\S+)/g)]
  .map(([, row, column, , repaired]) => [`cell-${row}-${column}`, repaired]));
const gridCells = await page.$$eval('#grid input', (cells) => cells.map((c) => [c.id, c.value]));
const expectedCells = { 'cell-1-1': '1.000', 'cell-2-2': '1.000', 'cell-3-3': '1.000', 'cell-2-1': '0.9',
  'cell-3-1': '0.9', 'cell-3-2': '-0.9', ...Object.fromEntries(changes) };
check('the repair offer\'s cells are the repair the command line takes', changes.size > 0 &&
  gridCells.every(([id, cell]) => Number(cell) === Number(expectedCells[id])) && marked.length === changes.size,
  `${JSON.stringify(gridCells)} vs ${JSON.stringify(expectedCells)}`);
await computeAndWait();
same('the repaired matrix runs as --repair runs it', await value('#report'),
  cli(['--repair', '--repair-limit', '2', join(work, 'not-positive.txt')]));
// After a taken repair, the ability conditions on the repaired matrix with
// plausible correlations.
await setText('#ability-correlations', '0.3, 0.3, 0.3');
await setText('#ability', '-1');
await computeAndWait();
same('after a taken repair, plausible ability correlations run as the command line runs them', await value('#report'),
  cli(['--repair', '--repair-limit', '2', '--ability-correlations', '0.3,0.3,0.3', '--ability', '-1',
    join(work, 'not-positive.txt')]));
await setText('#ability-correlations', '');
await setText('#ability', '');

// Kept (Escape): the grid stays as typed, and the message says so in words.
const namedNotPositive = 'Vocabulary\t1\nSimilarities\t0.9\t1\nCoding\t0.9\t-0.9\t1\n';
await clearStatus();
await pasteMatrix(namedNotPositive);
await page.click('#compute');
await page.waitForSelector('#repair-dialog[open]', { timeout: 120000 });
check('the dialog names the tests', /(Coding|Similarities|Vocabulary) with (Coding|Similarities|Vocabulary)/
  .test(await page.$eval('#repair-words', (e) => e.textContent)), await page.$eval('#repair-words', (e) => e.textContent));
await page.keyboard.press('Escape');
await page.waitForFunction(() => document.querySelector('#message').textContent);
check('Escape keeps the matrix as typed and says what to do, in the page\'s words',
  !(await page.$eval('#repair-dialog', (e) => e.open)) && Number(await value('#cell-3-2')) === -0.9 &&
  /^The matrix is kept as you typed it/.test(await value('#message')) && !/--repair/.test(await value('#message')) &&
  (await page.$$('#grid input.repaired')).length === 0 && browserDialogs === 0, await value('#message'));

// ---- the ability: refusals said where the user looks, with what to do ----
await clearStatus();
await pasteMatrix(readFileSync(k3, 'utf8'));
await page.$eval('#more-criteria', (e) => { e.open = true; });
await setText('#ability-correlations', '0.9, 0.9, 0.9');
await setText('#ability', '-1');
await computeAndWait();
const beside = await page.$eval('#ability-correlations', (e) => {
  const said = document.getElementById(e.getAttribute('aria-describedby').split(' ').pop());
  return said && said.classList.contains('field-error') ? said.textContent : '';
});
check('ability correlations that do not fit are said beside them, with what to do, and focused',
  /do not fit/.test(beside) && /What to do: .*manual/.test(beside) && /What to do/.test(await value('#message')) &&
  (await page.evaluate(() => document.activeElement.id)) === 'ability-correlations' &&
  /^No report: /.test(await value('#report-state')), beside);
await shot('ability-refused');
await setText('#ability-correlations', '0.6, 0.5, 0.4');
await setText('#ability', '85');
const beforeImplausible = await calculations();
await computeRefused();
await shot('ability-implausible-z');
check('an ability of 85 read as z is called implausible and the index scale offered',
  /^85 is not a plausible z score.*index scale/.test(await value('#message')) &&
  !(await page.$eval('#message-actions', (e) => e.hidden)) && (await calculations()) === beforeImplausible,
  await value('#message'));
await page.$eval('#report', (e) => { e.textContent = ''; });
await page.click('#use-index-scale');
await page.waitForFunction(() => document.querySelector('#report').textContent, { timeout: 120000 });
same('the index scale offered runs as --ability-scale index', await value('#report'),
  cli(['--ability-correlations', '0.6,0.5,0.4', '--ability', '85', '--ability-scale', 'index', '--level', '5', k3]));
await setText('#ability-correlations', '');
await setText('#ability', '');
await page.select('#ability-scale', '');
const labels = await page.$$eval('label, summary', (all) => all.map((e) => e.textContent).join('\n'));
check('the labels are words, not the command line\'s shorthand', !/z:VALUE|J:P|LO:HI|R1,\.\.\.,Rk/.test(labels), labels);
check('the ability\'s help says where its correlations come from',
  /manual.*correlations with the full-scale score/s.test(await page.$eval('#ability-help', (e) => e.textContent)));

// ---- the scores' own metric, domains, a normative sample -------------------
await clearStatus();
await pasteMatrix(k4);
await setText('#domains', 'Verbal = Vocabulary, Similarities\nOther = 3, 4');
await setText('#rules', '2:16:any-domain\n1:10:domain=Verbal');
await page.select('#metric', 'scaled');
await setText('#normative-n', '300');
await computeAndWait();
await shot('other-criteria', true);
same('the metric, domains, domain rules and a normative sample run as the command line runs them',
  await value('#report'), cli(['--level', '5', '--metric', 'scaled', '--domain', 'Verbal=Vocabulary,Similarities',
    '--domain', 'Other=3,4', '--rule', '2:16:any-domain', '--rule', '1:10:domain=Verbal', '--normative-n', '300',
    join(work, 'k4.txt')]));
await page.click('#norms-from-sample');
await setText('#domains', 'Verbal Vocabulary, Similarities');
await computeRefused();
check('a domain the core cannot read is refused at its field',
  (await page.evaluate(() => document.activeElement.id)) === 'domains' &&
  (await page.$eval('#domains', (e) => e.getAttribute('aria-invalid'))) === 'true', await value('#message'));
await setText('#normative-n', '');
await setText('#domains', 'Verbal = Vocabulary, Similarities\nOther = 3, 4');
await computeRefused();
check('the same sample\'s norms without N are refused, N asked for',
  (await page.evaluate(() => document.activeElement.id)) === 'normative-n' && /normative/.test(await value('#message')),
  await value('#message'));
await setText('#domains', '');
await setText('#rules', '');
await page.select('#metric', '');
await page.click('#norms-from-sample');

// ---- the profile of one person --------------------------------------------
await clearStatus();
await pasteMatrix(readFileSync(k3, 'utf8'));
await setText('#scores', '38 25 52');
await page.select('#scale', 'T');
writeFileSync(join(work, 'scores.txt'), '38 25 52');
await computeAndWait('#profile');
same('the profile is the command line\'s', await value('#report'),
  cli(['--scores', join(work, 'scores.txt'), '--scale', 'T', k3]));
await setText('#scores', 'Test 1\t-1.2\nTest 2\t4\tscaled\nTest 3\t85\tindex\n');
await page.select('#scale', 'z');
writeFileSync(join(work, 'mixed.txt'), 'Test 1\t-1.2\nTest 2\t4\tscaled\nTest 3\t85\tindex\n');
await computeAndWait('#profile');
same('scores on a scale each are the command line\'s profile', await value('#report'),
  cli(['--scores', join(work, 'mixed.txt'), k3]));
// The profile under the run's conditions: an own criterion and an ability;
// the downloads hold it.
await page.$eval('#more-criteria', (e) => { e.open = true; });
await setText('#scores', '38 25 52');
await page.select('#scale', 'T');
await setText('#cutoff', '7');
await setText('#ability-correlations', '0.6, 0.5, 0.4');
await setText('#ability', '85');
await page.select('#ability-scale', 'index');
await computeAndWait('#profile');
const conditions = ['--scores', join(work, 'scores.txt'), '--scale', 'T', '--level', '5', '--cutoff', '7',
  '--ability-correlations', '0.6,0.5,0.4', '--ability', '85', '--ability-scale', 'index', k3];
same('the profile under an own criterion and an ability is the command line\'s', await value('#report'), cli(conditions));
await shot('profile-conditions', true);
check('the report gives the profile under the run\'s conditions',
  (await value('#report')).includes("THE PROFILE UNDER THE RUN'S CONDITIONS"));
const profileJson = await downloaded('#download-json', 'tessaline.json');
same('the JSON download holds the profile under the conditions', profileJson, cli(['--format', 'json', ...conditions]));
const quoted = JSON.parse(profileJson).runs.flatMap((run) => (run.profile ? [run.profile] : []));
check('the JSON\'s profile has its criterion and ability objects',
  quoted.length > 0 && quoted.every((p) => p.criterion && p.ability), JSON.stringify(quoted).slice(0, 300));
cli(['--profile-csv', join(work, 'profile.csv'), ...conditions]);
same('the profile CSV download is --profile-csv\'s table', await downloaded('#download-profile-csv', 'tessaline-profile.csv'),
  readFileSync(join(work, 'profile.csv'), 'utf8'));
for (const id of ['#cutoff', '#ability-correlations', '#ability']) await setText(id, '');
await page.select('#ability-scale', '');
await setText('#scores', '38 25');
await computeAndWait('#profile');
check('scores of another count are refused with a message', /score|test/i.test(await value('#message')),
  await value('#message'));

// ---- the run in a worker: progress, Cancel, a page that answers ------------
await clearStatus();
await pasteMatrix(readFileSync(join(root, 'tests/data/golden/k20.txt'), 'utf8'));
// A run long enough to be under way when Cancel is pressed, however fast the machine.
await page.$eval('#trials', (e) => { e.value = '100000000'; });
await page.click('#compute');
await page.waitForFunction(() => document.querySelector('#progress').value > 0, { timeout: 60000 });
const answers = await page.evaluate(() => new Promise((resolve) => {
  const start = performance.now();
  setTimeout(() => resolve(performance.now() - start), 50);
}));
check('the page answers during a run', answers < 1000, `${answers} ms for a 50 ms timer`);
await page.click('#cancel');
// The worker is ended and the form given back as the click is handled; on a
// busy machine that may be a moment after the click returns.
await page.waitForFunction(() => document.querySelector('#progress-text').textContent === 'Cancelled.' &&
  !document.querySelector('#compute').disabled, { timeout: 10000 }).catch(() => {});
check('Cancel ends the run', (await value('#progress-text')) === 'Cancelled.' &&
  !(await page.$eval('#compute', (e) => e.disabled)), await value('#progress-text'));
await page.$eval('#trials', (e) => { e.value = '1000000'; });

// ---- the last battery, kept in this browser --------------------------
await page.reload();
await page.waitForFunction(() => /back from/.test(document.querySelector('#matrix-status').textContent), { timeout: 30000 });
check('the last battery comes back after a reload', (await value('#cell-2-1')) === '0.350');

// ---- the layout: a 10-test grid at 1,600 px and at 200 %, and dark --------
await clearStatus();
await (await page.$('#matrix-file')).uploadFile(join(batteries, 'battery10-quoted.csv'));
await page.waitForFunction(() => document.querySelector('#k').value === '10');
const gridLayout = async () => {
  await new Promise((r) => setTimeout(r, 300));
  return page.evaluate(() => {
    const wrap = document.querySelector('.grid-wrap');
    const overflow = wrap.scrollWidth > wrap.clientWidth + 1;
    const bar = wrap.offsetHeight - wrap.clientHeight;
    wrap.scrollLeft = wrap.scrollWidth;
    const last = document.querySelector('#cell-10-10').getBoundingClientRect().right;
    const reached = last <= wrap.getBoundingClientRect().right + 1 && last <= window.innerWidth;
    wrap.scrollLeft = 0;
    return { overflow, bar, reached, said: document.querySelector('#grid-more').textContent };
  });
};
await page.setViewport({ width: 1600, height: 900 });
const wide = await gridLayout();
check('at 1,600 px a 10-test grid shows every column', !wide.overflow && wide.reached && !wide.said, JSON.stringify(wide));
await page.$eval('#grid', (e) => e.scrollIntoView());
await shot('grid-1600');
// 200 % zoom: half the CSS pixels of a 1280-pixel window, drawn twice as large.
await page.setViewport({ width: 640, height: 450, deviceScaleFactor: 2 });
const zoomed = await gridLayout();
check('at 200 % zoom the grid scrolls sideways with a drawn scrollbar, says so, and reaches its last column',
  zoomed.overflow && zoomed.bar >= 10 && zoomed.reached && /scroll it sideways/.test(zoomed.said), JSON.stringify(zoomed));
await page.$eval('#grid-more', (e) => e.scrollIntoView());
await shot('grid-zoom200');
await page.setViewport({ width: 1280, height: 900 });

await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
await clearStatus();
await pasteMatrix(readFileSync(k3, 'utf8'));
await computeAndWait();
const dark = await page.evaluate(() => {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/\d+(\.\d+)?/g).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  };
  return { page: luminance(getComputedStyle(document.body).backgroundColor),
    text: luminance(getComputedStyle(document.body).color),
    field: luminance(getComputedStyle(document.querySelector('#matrix')).backgroundColor),
    chart: getComputedStyle(document.querySelector('#chart svg')).filter };
});
check('in dark mode the page, its fields and its chart are dark with light text',
  dark.page < 0.2 && dark.field < 0.2 && dark.text > 0.8 && /invert\(1\)/.test(dark.chart), JSON.stringify(dark));
await page.addScriptTag({ content: readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8') });
const darkContrast = await page.evaluate(async () => {
  const r = await window.axe.run(document, { runOnly: ['color-contrast'], resultTypes: ['violations'] });
  return r.violations.map((v) => v.nodes.map((n) => n.target.join(' '))).flat();
});
check('in dark mode every text has enough contrast', darkContrast.length === 0, JSON.stringify(darkContrast));
await shot('dark', true);
await page.setViewport({ width: 640, height: 450, deviceScaleFactor: 2 });
await shot('dark-zoom200');
await page.setViewport({ width: 1280, height: 900 });
await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);

// ---- a phone: nothing but the grid (which scrolls) is wider than the screen
await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
const wider = await page.evaluate(() => [...document.querySelectorAll('body *')]
  .filter((e) => e.offsetParent && !e.closest('.grid-wrap') &&
    e.getBoundingClientRect().right > document.documentElement.clientWidth + 1)
  .map((e) => e.id || e.tagName));
check('on a phone no field runs off the screen', wider.length === 0, JSON.stringify(wider));
await shot('phone');
await page.setViewport({ width: 1280, height: 900 });

// ---- screenshots -------------------------------------------------------
if (shots) {
  await pasteMatrix(readFileSync(k3, 'utf8'));
  await computeAndWait();
  await page.screenshot({ path: join(shots, 'desktop.png'), fullPage: true });
  await page.setViewport({ width: 820, height: 1180 });
  await page.screenshot({ path: join(shots, 'tablet.png'), fullPage: true });
  // 200 % zoom: half the CSS pixels of a 1280-pixel window, drawn twice as large.
  await page.setViewport({ width: 640, height: 450, deviceScaleFactor: 2 });
  await page.screenshot({ path: join(shots, 'zoom200.png'), fullPage: false });
  await page.setViewport({ width: 1280, height: 900 });
}

// ---- served with cross-origin isolation: the core with threads ------------
// The same page from a local server that sends the two headers giving it
// shared memory: it runs on as many threads as the computer has cores, with
// the numbers and the progress of one thread.
const server = await serveIsolated(pagePath);
const served = await browser.newPage();
served.on('pageerror', (error) => pageErrors.push(`served: ${error.message}`));
await served.goto(`${server.url}/tessaline.html`);
const cores = await served.evaluate(() => (self.crossOriginIsolated ? Math.min(navigator.hardwareConcurrency, 64) : 0));
await served.waitForFunction(() => document.querySelector('#threads').textContent, { timeout: 30000 });
check('served with the two headers, the page is cross-origin isolated', cores > 0);
check('the page says how many threads it computes on',
  (await served.$eval('#threads', (e) => e.textContent)).includes(cores > 1 ? `on ${cores} threads` : 'on one thread'));
const k20 = join(root, 'tests/data/golden/k20.txt');
await served.$eval('#matrix', (e, t) => { e.value = t; e.dispatchEvent(new Event('paste')); }, readFileSync(k20, 'utf8'));
await served.waitForFunction(() => document.querySelector('#k').value === '20');
await served.$eval('#trials', (e) => { e.value = '3000000'; });
await served.$eval('#report', (e) => { e.textContent = ''; });
await served.click('#compute');
await served.waitForFunction(() => document.querySelector('#progress').value > 0 || document.querySelector('#report').textContent,
  { timeout: 120000, polling: 20 });
const progressed = await served.evaluate(() => document.querySelector('#progress').value);
await served.waitForFunction(() => document.querySelector('#report').textContent, { timeout: 300000 });
check('the threads\' progress reaches the page', progressed > 0 && progressed <= 1000, `progress ${progressed}`);
same('the run on threads is the one-thread run', await served.$eval('#report', (e) => e.textContent),
  cli(['--trials', '3000000', '--threads', '1', k20]));
await served.close();
server.close();

// ---- accessibility ---------------------------------------------------------
await page.addScriptTag({ content: readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8') });
const results = await page.evaluate(async () => {
  const r = await window.axe.run(document, { resultTypes: ['violations'] });
  return r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => n.target.join(' ')) }));
});
const serious = results.filter((v) => v.impact === 'serious' || v.impact === 'critical');
check('axe-core finds no serious or critical violation', serious.length === 0, JSON.stringify(serious));

check('the page raised no error', pageErrors.length === 0, pageErrors.join('; '));
await browser.close();
rmSync(work, { recursive: true, force: true });
if (failures) {
  console.log(`page-test: ${failures} check(s) failed`);
  process.exit(1);
}
console.log('page-test: every check passed');
