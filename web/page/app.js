// The page: reads the form, asks the core (in a worker) for everything that
// is a number, a report or a file format, and shows the answers. The page
// itself only moves text between the form, the core and the downloads.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const storageKey = 'tessaline.battery';

  // ---- the workers ----------------------------------------------------
  // A worker's blob holds a core and the worker's script. A quick worker
  // (the core without threads) reads and repairs matrices; a run has a
  // worker of its own, ended by Cancel. Served with cross-origin isolation
  // (the headers Cross-Origin-Opener-Policy: same-origin and
  // Cross-Origin-Embedder-Policy: require-corp), the page has shared memory
  // and runs on the core with threads, one per core of the computer; opened
  // from disk or served without them, on one thread.
  const workerScript = $('tessaline-worker').textContent;
  const blobUrl = (parts) => URL.createObjectURL(new Blob(parts, { type: 'text/javascript' }));
  const quickUrl = blobUrl([$('tessaline-core').textContent, '\n', workerScript]);
  const threads = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function'
    ? Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 64)) : 1;
  const threadArgs = threads > 1 ? ['--threads', String(threads)] : [];
  let runnerUrl = quickUrl;
  let runnerStart = null;
  if (threads > 1) {
    const threadedCore = $('tessaline-threaded-core').textContent;
    runnerUrl = blobUrl([threadedCore, '\n', workerScript]);
    runnerStart = {
      core: new Blob([threadedCore], { type: 'text/javascript' }),
      pthread: new Blob([$('tessaline-pthread').textContent], { type: 'text/javascript' }),
    };
  }
  $('threads').textContent = threads > 1
    ? `It computes on ${threads} threads, one for each core of this computer.`
    : 'It computes on one thread (served with cross-origin isolation, it would use every core of this computer).';

  let nextId = 1;
  function call(worker, message, onEvent) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      const listener = (event) => {
        const data = event.data;
        if (data.type !== 'answer') { if (onEvent) onEvent(data); return; }
        if (data.id !== id) return;
        worker.removeEventListener('message', listener);
        resolve(data.answer);
      };
      worker.addEventListener('message', listener);
      worker.addEventListener('error', (e) => reject(e), { once: true });
      worker.postMessage({ ...message, id });
    });
  }
  function startWorker(url, start) {
    const worker = new Worker(url);
    worker.postMessage({ type: 'start', threads: start });
    return worker;
  }
  const quick = startWorker(quickUrl, null);
  let runner = null;
  let cancelRun = null;

  // ---- the matrix: text, grid, file, drop ----------------------------
  let names = [];
  const grid = $('grid');

  function testName(i) { return names[i - 1] || `Test ${i}`; }

  function k() {
    const value = Number($('k').value);
    return Number.isInteger(value) && value >= 2 && value <= 20 ? value : 0;
  }

  function buildGrid(cells) {
    const n = k();
    grid.textContent = '';
    if (!n) return;
    const head = grid.createTHead().insertRow();
    head.appendChild(document.createElement('td'));
    for (let j = 1; j <= n; ++j) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = `${j} ${testName(j)}`;
      head.appendChild(th);
    }
    const body = grid.createTBody();
    for (let i = 1; i <= n; ++i) {
      const row = body.insertRow();
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = `${i} ${testName(i)}`;
      row.appendChild(th);
      for (let j = 1; j <= i; ++j) {
        const cell = row.insertCell();
        const input = document.createElement('input');
        input.type = 'text';
        input.inputMode = 'decimal';
        input.id = `cell-${i}-${j}`;
        input.setAttribute('aria-label', `row ${i} ${testName(i)}, column ${j} ${testName(j)}`);
        input.dataset.row = i;
        input.dataset.column = j;
        if (i === j) { input.value = '1.000'; input.readOnly = true; input.tabIndex = -1; }
        else input.value = (cells && cells[i - 1] && cells[i - 1][j - 1]) || '0.000';
        cell.appendChild(input);
      }
    }
  }

  // The grid as a matrix text: the names' line (tab-separated) when there
  // are names, then the lower triangle with the diagonal.
  function gridText() {
    const n = k();
    const lines = [];
    if (names.length === n && n) lines.push(names.join('\t'));
    for (let i = 1; i <= n; ++i) {
      const row = [];
      for (let j = 1; j <= i; ++j) row.push($(`cell-${i}-${j}`).value.trim() || '0');
      lines.push(row.join('\t'));
    }
    return lines.join('\n') + '\n';
  }

  function status(text) { $('matrix-status').textContent = text; }
  function message(text) { $('message').textContent = text; }

  // Puts a matrix the core has read into the grid and the matrix text.
  function takeMatrix(answer, origin) {
    names = answer.names;
    $('k').value = answer.k;
    buildGrid(answer.cells);
    $('matrix').value = gridText();
    status(`${origin}: ${answer.k} tests read` + (answer.cleaned ? `; ${answer.cleaned}` : '') + '.');
  }

  async function readMatrixText(text, origin) {
    if (!text.trim()) return false;
    const answer = await call(quick, { type: 'read', text });
    if (!answer.ok) { status(`${origin}, ${answer.message}`); return false; }
    takeMatrix(answer, origin);
    return true;
  }

  $('matrix').addEventListener('change', () => readMatrixText($('matrix').value, 'The matrix text'));
  $('matrix').addEventListener('paste', () => setTimeout(() => readMatrixText($('matrix').value, 'The pasted matrix'), 0));
  grid.addEventListener('change', () => { $('matrix').value = gridText(); });
  grid.addEventListener('paste', (event) => {
    const text = event.clipboardData.getData('text');
    if (!/[\s,;]/.test(text.trim())) return;  // one value: into the cell as typed
    event.preventDefault();
    readMatrixText(text, 'The pasted matrix');
  });
  $('k').addEventListener('change', () => { names = []; buildGrid(null); $('matrix').value = gridText(); });

  async function readFile(file) {
    if (!file) return;
    if (file.size > 64 * 1024 * 1024) { status(`${file.name}: too large for a matrix file.`); return; }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const answer = await call(quick, { type: 'read-file', bytes, name: file.name });
    if (!answer.ok) { status(answer.message); return; }
    takeMatrix(answer, file.name);
  }
  $('matrix-file').addEventListener('change', (e) => readFile(e.target.files[0]));
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    readFile(e.dataTransfer.files[0]);
  });
  $('clear-matrix').addEventListener('click', () => { names = []; buildGrid(null); $('matrix').value = gridText(); status('Cleared.'); });

  // ---- the run --------------------------------------------------------
  const last = { args: null, input: '', scores: undefined, report: '', svg: '' };
  // The matrix the user gave and its repair, once the repair was taken: while
  // the grid holds the repair, a run is the given matrix with --repair, so
  // the report's appendix says what the repair changed, as the command
  // line's does.
  let repairOf = null;

  function runArguments(format) {
    // The level is always given: an own criterion is reported beside it.
    const args = ['--format', format, '--level', $('level').value];
    const criteria = $('cutoff').value.trim();
    for (const line of $('notes').value.split('\n')) if (line.trim()) args.push('--notes', line);
    const trials = $('trials').value.trim();
    if (trials && trials !== '1000000') args.push('--trials', trials);
    if (criteria) args.push('--cutoff', criteria);
    if ($('at-or-below').checked) args.push('--at-or-below');
    if ($('weaknesses-only').checked) args.push('--weaknesses-only');
    if ($('difference-cutoff').value.trim()) args.push('--difference-cutoff', $('difference-cutoff').value.trim());
    for (const rule of $('rules').value.split('\n')) if (rule.trim()) args.push('--rule', rule.trim());
    const correlations = $('ability-correlations').value.trim();
    if (correlations) {
      args.push('--ability-correlations', correlations);
      const ability = $('ability').value.trim();
      if (ability) args.push(ability.includes(':') ? '--ability-band' : '--ability', ability);
      if ($('ability-scale').value) args.push('--ability-scale', $('ability-scale').value);
    }
    if ($('tests').value.trim()) args.push('--tests', $('tests').value.trim());
    return args;
  }

  function setRunning(running) {
    $('compute').disabled = running;
    $('profile').disabled = running;
    $('cancel').disabled = !running;
    for (const id of ['download-csv', 'download-json']) $(id).disabled = running || !last.args;
  }

  function showProgress(text) {
    const percent = /(\d+(?:\.\d)?)% done/.exec(text);
    if (percent) $('progress').value = Math.round(Number(percent[1]) * 10);
    $('progress-text').textContent = text.replace(/^tessaline-cli: /, '');
  }

  // With threads, the progress line waits in the core's shared memory: a
  // 32-bit sequence number, odd while the line is written, then the line
  // (ended by a zero byte). A line read between two equal even numbers is
  // whole; one whose number is still `since` is the last run's.
  function readMailbox(memory, address, since) {
    const sequence = new Int32Array(memory, address, 1);
    const before = Atomics.load(sequence, 0);
    const bytes = new Uint8Array(memory, address + 4, 252).slice();
    if (before % 2 !== 0 || Atomics.load(sequence, 0) !== before || before === since) return null;
    const end = bytes.indexOf(0);
    return new TextDecoder().decode(bytes.subarray(0, end < 0 ? bytes.length : end));
  }

  // Runs the core as tessaline-cli with `args`; resolves with its answer,
  // or null when cancelled.
  function runCore(args, input, scores) {
    runner = runner || startWorker(runnerUrl, runnerStart);
    setRunning(true);
    $('progress').value = 0;
    $('progress-text').textContent = 'Starting...';
    let poll = null;
    let lastLine = '';
    const onEvent = (data) => {
      if (data.type === 'progress') showProgress(data.text);
      if (data.type === 'mailbox') {
        poll = setInterval(() => {
          const line = readMailbox(data.memory, data.address, data.since);
          if (line && line !== lastLine) showProgress(lastLine = line);
        }, 100);
      }
    };
    return new Promise((resolve) => {
      cancelRun = () => {
        runner.terminate();
        runner = null;
        resolve(null);
      };
      call(runner, { type: 'run', args: threadArgs.concat(args), input, scores }, onEvent)
        .then(resolve, () => resolve(null));
    }).finally(() => {
      clearInterval(poll);
      cancelRun = null;
      setRunning(false);
    });
  }

  $('cancel').addEventListener('click', () => {
    if (!cancelRun) return;
    cancelRun();
    $('progress').value = 0;
    $('progress-text').textContent = 'Cancelled.';
    $('compute').focus();
  });

  const chartArgs = (level) => (level === 'all' ? [] : ['--plot', '/session/chart.svg']);

  async function compute(withScores) {
    message('');
    if (!k()) { message('The number of tests must be a whole number from 2 to 20.'); $('k').focus(); return; }
    let input = gridText();
    $('matrix').value = input;
    const scores = withScores ? $('scores').value : undefined;
    const args = runArguments('report').concat(chartArgs($('level').value));
    if (repairOf && repairOf.repaired === input) {
      input = repairOf.given;
      args.push('--repair', '--repair-limit', '2');
    } else {
      repairOf = null;
    }
    if (withScores) args.push('--scores', '/session/scores.txt', '--scale', $('scale').value);
    args.push('--', '-');
    save();
    const answer = await runCore(args, input, scores);
    if (!answer) return;
    if (answer.status === 3) { await offerRepair(input, answer.errors); return; }
    if (answer.status !== 0) { message(answer.errors.replace(/tessaline-cli: (standard input: )?/g, '')); return; }
    $('progress').value = 1000;
    $('progress-text').textContent = 'Done.';
    Object.assign(last, { args, input, scores, report: answer.output, svg: answer.svg });
    $('report').textContent = answer.output;
    $('chart').innerHTML = answer.svg.replace(/^<\?xml[^>]*>\s*/, '');
    for (const id of ['download-report', 'download-csv', 'download-json', 'print']) $(id).disabled = false;
    for (const id of ['download-svg', 'download-png']) $(id).disabled = !answer.svg;
    if (answer.errors.trim()) message(answer.errors.replace(/tessaline-cli: (standard input: )?/g, ''));
    $('report').focus();
  }

  async function offerRepair(input, errors) {
    const offer = await call(quick, { type: 'repair', text: input });
    const refusal = errors.replace(/tessaline-cli: (standard input: )?/g, '').replace(/;.*$/s, '.');
    if (!offer.needed || !offer.found) { message(refusal); return; }
    const question = `${refusal}\n\nThe smallest eigenvalue of the matrix is ${offer.smallest}. ` +
      `Use the nearest valid correlation matrix instead (rounded to three decimals; smallest eigenvalue ` +
      `${offer.repairedSmallest})? Its largest change is ${offer.change}, at row ${offer.row}, column ${offer.column}.`;
    if (!window.confirm(question)) { message(refusal); return; }
    const given = [];
    for (let i = 1; i <= k(); ++i) given.push(Array.from({ length: i }, (_, j) => $(`cell-${i}-${j + 1}`).value));
    buildGrid(offer.cells);
    $('matrix').value = gridText();
    repairOf = { given: input, repaired: gridText() };
    // The cells the repair changed are marked, each saying its value before.
    let changed = 0;
    for (let i = 1; i <= k(); ++i) {
      for (let j = 1; j < i; ++j) {
        const before = given[i - 1][j - 1];
        const cell = $(`cell-${i}-${j}`);
        if (Number(before) === Number(cell.value)) continue;
        changed += 1;
        cell.classList.add('repaired');
        cell.title = `Changed by the repair from ${before}`;
        cell.setAttribute('aria-label', `${cell.getAttribute('aria-label')}, changed by the repair from ${before}`);
      }
    }
    message('');
    status(`The nearest valid correlation matrix is in the grid (${changed} ` +
      `${changed === 1 ? 'correlation' : 'correlations'} changed, marked): check it and compute.`);
    $(`cell-${offer.row}-${offer.column}`).focus();
  }

  $('battery').addEventListener('submit', (e) => { e.preventDefault(); compute(false); });
  $('profile').addEventListener('click', () => {
    if (!$('scores').value.trim()) { message('Type the person\'s scores first.'); $('scores').focus(); return; }
    compute(true);
  });

  // ---- downloads and printing ----------------------------------------
  function download(name, text, type) {
    const url = URL.createObjectURL(text instanceof Blob ? text : new Blob([text], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // CSV and JSON: the same run in the other format (the same seeds, the
  // same numbers).
  async function downloadTable(format, type) {
    if (!last.args) return;
    const args = last.args.slice();
    args[1] = format;
    const plot = args.indexOf('--plot');
    if (plot >= 0) args.splice(plot, 2);
    const answer = await runCore(args, last.input, last.scores);
    if (!answer) return;
    if (answer.status !== 0) { message(answer.errors); return; }
    $('progress-text').textContent = 'Done.';
    download(`tessaline.${format}`, answer.output, type);
  }
  $('download-report').addEventListener('click', () => download('tessaline-report.txt', last.report, 'text/plain'));
  $('download-csv').addEventListener('click', () => downloadTable('csv', 'text/csv'));
  $('download-json').addEventListener('click', () => downloadTable('json', 'application/json'));
  $('download-svg').addEventListener('click', () => download('tessaline-chart.svg', last.svg, 'image/svg+xml'));
  $('download-png').addEventListener('click', () => {
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth || 960;
      canvas.height = image.naturalHeight || 680;
      const context = canvas.getContext('2d');
      context.fillStyle = '#fff';
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.drawImage(image, 0, 0);
      canvas.toBlob((blob) => download('tessaline-chart.png', blob), 'image/png');
    };
    image.src = URL.createObjectURL(new Blob([last.svg], { type: 'image/svg+xml' }));
  });
  $('download-matrix').addEventListener('click', () => download('matrix.txt', gridText(), 'text/plain'));
  $('print').addEventListener('click', () => window.print());

  // ---- the last battery, in this browser only -------------------------
  function save() {
    try {
      localStorage.setItem(storageKey, JSON.stringify({
        k: $('k').value, matrix: gridText(), level: $('level').value, notes: $('notes').value,
      }));
    } catch (e) { /* storage refused: nothing kept */ }
  }
  $('forget').addEventListener('click', () => {
    try { localStorage.removeItem(storageKey); } catch (e) { /* nothing kept */ }
    status('The remembered battery is forgotten.');
  });

  async function restore() {
    let kept = null;
    try { kept = JSON.parse(localStorage.getItem(storageKey)); } catch (e) { kept = null; }
    buildGrid(null);
    $('matrix').value = gridText();
    if (!kept) return;
    $('level').value = kept.level || '5';
    $('notes').value = kept.notes || '';
    $('k').value = kept.k;
    if (kept.matrix && await readMatrixText(kept.matrix, 'The last battery')) {
      status(`The last battery (${k()} tests) is back from this browser's storage.`);
    }
  }
  restore();
})();
