// The page: reads the form into one request (JSON), asks the core (in a
// worker) for everything that is a number, a report or a file format, and
// shows its one answer. The page itself only moves text between the form,
// the core and the downloads.
//
//   form --request()--> {battery: {names, cells}, level, ...}
//        --tess_calculate--> {status, errors, warnings, repair_offer,
//                             report, csv, outcome, svg, ...}
//        --> the report, the chart, the downloads; an error shown at its
//            field; the repair offered with the core's question
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const storageKey = 'tessaline.battery';

  // ---- the workers ----------------------------------------------------
  // A worker's blob holds a core and the worker's script. A quick worker
  // (the core without threads) answers the page's limits and reads
  // matrices; a calculation has a worker of its own, ended by Cancel.
  // Served with cross-origin isolation (the headers
  // Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy:
  // require-corp), the page has shared memory and calculates on the core
  // with threads, one per core of the computer; opened from disk or served
  // without them, on one thread.
  const workerScript = $('tessaline-worker').textContent;
  const blobUrl = (parts) => URL.createObjectURL(new Blob(parts, { type: 'text/javascript' }));
  const quickUrl = blobUrl([$('tessaline-core').textContent, '\n', workerScript]);
  const isolated = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';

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

  // ---- the page's limits, from the core ---------------------------------
  // The tests a grid holds, the largest file read, the trials, the threads,
  // the levels' captions and the criteria's presets (tess_limits).
  let limits = null;
  let threads = 1;
  let runnerUrl = quickUrl;
  let runnerStart = null;

  function takeLimits(answer) {
    limits = answer;
    threads = isolated ? Math.max(1, Math.min(navigator.hardwareConcurrency || 1, limits.max_threads)) : 1;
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
    $('k-label').textContent = `Number of tests (k, ${limits.min_tests} to ${limits.max_tests})`;
    $('k').min = limits.min_tests;
    $('k').max = limits.max_tests;
    $('trials').value = limits.default_trials;
    $('trials').max = limits.max_trials;
    const level = $('level');
    limits.levels.forEach((caption, n) => level.add(new Option(caption, String(n))));
    level.add(new Option('All ten levels', 'all'));
    level.value = String(limits.default_level);
    for (const preset of limits.presets) $('cutoff-presets').appendChild(new Option(preset.label, preset.name));
  }
  const ready = call(quick, { type: 'limits' }).then(takeLimits);

  // ---- the matrix: text, grid, file, drop ----------------------------
  let names = [];
  const grid = $('grid');
  // The core's matrix text of the grid: the matrix text box and "Save
  // matrix"; `reading` settles once the last change of the grid is read,
  // and an answer about a grid since replaced (`gridVersion`) is passed over.
  let matrixText = '';
  let reading = Promise.resolve();
  let gridVersion = 0;

  function testName(i) { return names[i - 1] || `Test ${i}`; }

  function k() {
    const value = Number($('k').value);
    return limits && Number.isInteger(value) && value >= limits.min_tests && value <= limits.max_tests ? value : 0;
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

  // A grid wider than its room says so above it: the last columns are
  // reached by its scrollbar or by Tab.
  const gridWrap = grid.parentElement;
  function sayWhetherGridScrolls() {
    const hidden = gridWrap.scrollWidth > gridWrap.clientWidth + 1;
    const text = hidden ? 'The grid is wider than the window: scroll it sideways with the bar under it, or Tab ' +
      'through its cells, to reach every column.' : '';
    if ($('grid-more').textContent !== text) $('grid-more').textContent = text;
  }
  new ResizeObserver(sayWhetherGridScrolls).observe(gridWrap);
  new ResizeObserver(sayWhetherGridScrolls).observe(grid);

  // The grid's cells as typed, row by row with the diagonal, and the
  // tests' names when the matrix gave them: the battery of a request.
  function gridCells() {
    const cells = [];
    for (let i = 1; i <= k(); ++i) cells.push(Array.from({ length: i }, (_, j) => $(`cell-${i}-${j + 1}`).value));
    return cells;
  }
  function battery() {
    const cells = gridCells();
    return names.length === cells.length && cells.length ? { names, cells } : { cells };
  }

  function status(text) { $('matrix-status').textContent = text; }
  function message(text) { $('message').textContent = text; }
  // The box's value as the box holds the text (its line ends made "\n"):
  // a value that differs was typed since.
  let shownText = '';
  function showMatrixText(text) {
    matrixText = text;
    $('matrix').value = text;
    shownText = $('matrix').value;
  }

  // The grid read by the core as a calculation reads it, for the matrix
  // text box; a cell the core cannot read is told.
  function readGrid() {
    if (!k()) return reading;
    const version = ++gridVersion;
    track(call(quick, { type: 'read-battery', request: { battery: battery() } }).then((answer) => {
      if (version !== gridVersion) return;
      if (answer.ok) showMatrixText(answer.matrix_text);
      else status(`The grid, ${answer.message}`);
    }));
    return reading;
  }

  // Puts a matrix the core has read into the grid and the matrix text.
  function takeMatrix(answer, origin) {
    gridVersion += 1;
    names = answer.names;
    $('k').value = answer.k;
    buildGrid(answer.cells);
    showMatrixText(answer.matrix_text);
    status(`${origin}: ${answer.k} tests read` + (answer.cleaned ? `; ${answer.cleaned}` : '') + '.');
  }

  // Each read of a matrix (a text, the grid) is waited for through
  // `reading`, so a Compute started meanwhile takes what it read.
  function track(promise) {
    reading = Promise.all([reading, promise]).then(() => {}, () => {});
    return promise;
  }

  // Reads a matrix text into the grid; the message of a text the core
  // cannot read stays in `textProblem` until a text reads.
  let textProblem = '';
  function readMatrixText(text, origin) {
    if (!text.trim()) return Promise.resolve(false);
    return track(ready.then(() => {
      // A text is held to the bound of a file (a paste of 100 MB is none).
      if (text.length > limits.max_file_bytes)
        return { ok: false, message: `more than ${limits.max_file_bytes} characters, far more than a matrix holds` };
      return call(quick, { type: 'read', text });
    }).then((answer) => {
      if (!answer.ok) {
        textProblem = `${origin}, ${answer.message}`;
        status(textProblem);
        return false;
      }
      textProblem = '';
      takeMatrix(answer, origin);
      return true;
    }));
  }

  $('matrix').addEventListener('change', () => readMatrixText($('matrix').value, 'The matrix text'));
  // The pasted text is in the box only after the paste event.
  $('matrix').addEventListener('paste', () => {
    track(new Promise((resolve) => setTimeout(resolve, 0))
      .then(() => readMatrixText($('matrix').value, 'The pasted matrix')));
  });
  grid.addEventListener('change', () => readGrid());
  grid.addEventListener('paste', (event) => {
    const text = event.clipboardData.getData('text');
    if (!/[\s,;]/.test(text.trim())) return;  // one value: into the cell as typed
    event.preventDefault();
    readMatrixText(text, 'The pasted matrix');
  });
  function clearGrid() { names = []; buildGrid(null); return readGrid(); }
  $('k').addEventListener('change', clearGrid);

  async function readFile(file) {
    if (!file) return;
    await ready;
    if (file.size > limits.max_file_bytes) { status(`${file.name}: too large for a matrix file.`); return; }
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
  $('clear-matrix').addEventListener('click', async () => { await clearGrid(); status('Cleared.'); });

  // ---- the request ----------------------------------------------------
  // The form as one request (calculation/request_json.h): each field as
  // typed, for the core to read and refuse.
  function request(withScores) {
    const typed = (id) => $(id).value.trim();
    const lines = (id) => $(id).value.split('\n').filter((line) => line.trim());
    // The level is always given: an own criterion is reported beside it.
    const asked = { battery: battery(), level: $('level').value };
    if (typed('tests')) asked.tests = typed('tests');
    if (typed('cutoff')) asked.cutoff = typed('cutoff');
    if (typed('difference-cutoff')) asked.difference_cutoff = typed('difference-cutoff');
    if ($('at-or-below').checked) asked.at_or_below = true;
    if ($('weaknesses-only').checked) asked.weaknesses_only = true;
    if (typed('rules')) asked.rules = lines('rules').map((rule) => rule.trim());
    const ability = {};
    if (typed('ability-correlations')) ability.correlations = typed('ability-correlations');
    if (typed('ability')) ability[typed('ability').includes(':') ? 'band' : 'value'] = typed('ability');
    if ($('ability-scale').value) ability.scale = $('ability-scale').value;
    if (Object.keys(ability).length) asked.ability = ability;
    // A domain a line, "NAME = TESTS": the tests as typed, for the core.
    if (typed('domains')) {
      asked.domains = lines('domains').map((line) => {
        const at = line.indexOf('=');
        return at < 0 ? { name: line.trim(), tests: '' }
          : { name: line.slice(0, at).trim(), tests: line.slice(at + 1).trim() };
      });
    }
    if ($('metric').value) asked.metric = $('metric').value;
    if (typed('normative-n') || $('norms-from-sample').checked) {
      asked.normative = {};
      if (typed('normative-n')) asked.normative.n = typed('normative-n');
      if ($('norms-from-sample').checked) asked.normative.norms_from_sample = true;
    }
    if (typed('trials')) asked.trials = typed('trials');
    if (threads > 1) asked.threads = threads;
    if (typed('notes')) asked.notes = lines('notes');
    if (withScores) asked.scores = { text: $('scores').value, scale: $('scale').value };
    return asked;
  }

  // Where each field of a request is typed: an error names its field, and
  // the page marks that control (the battery's messages name their cells).
  const controls = {
    tests: 'tests', level: 'level', cutoff: 'cutoff', difference_cutoff: 'difference-cutoff',
    at_or_below: 'at-or-below', weaknesses_only: 'weaknesses-only', rules: 'rules',
    'ability.correlations': 'ability-correlations', 'ability.value': 'ability', 'ability.band': 'ability',
    'ability.scale': 'ability-scale', domains: 'domains', metric: 'metric', 'normative.n': 'normative-n',
    'normative.norms_from_sample': 'norms-from-sample', trials: 'trials', notes: 'notes', scores: 'scores', 'scores.scale': 'scale',
  };
  // What a message is about, named in front of it with its line.
  const subjects = { battery: 'The matrix', scores: 'The scores', ability_correlations: 'The ability correlations' };

  function shown(messages) {
    return messages.map((m) => (subjects[m.subject] ? `${subjects[m.subject]}${m.line ? `, line ${m.line}` : ''}: ` : '') + m.message)
      .join('\n');
  }

  // A refused field: marked, its message beside it (where the focus goes),
  // its details opened, focused.
  function mark(control, text) {
    control.setAttribute('aria-invalid', 'true');
    const details = control.closest('details');
    if (details) details.open = true;
    const place = control.closest('.row, .drop');
    if (text && place) {
      const said = document.createElement('p');
      said.className = 'field-error';
      said.id = `${control.id}-error`;
      said.textContent = text;
      place.after(said);
      control.setAttribute('aria-describedby',
        `${control.getAttribute('aria-describedby') || ''} ${said.id}`.trim());
    }
    control.focus();
  }
  function unmarkAll() {
    for (const marked of document.querySelectorAll('[aria-invalid]')) marked.removeAttribute('aria-invalid');
    for (const said of document.querySelectorAll('.field-error')) {
      const control = $(said.id.replace(/-error$/, ''));
      const rest = (control.getAttribute('aria-describedby') || '').split(' ').filter((id) => id && id !== said.id);
      if (rest.length) control.setAttribute('aria-describedby', rest.join(' '));
      else control.removeAttribute('aria-describedby');
      said.remove();
    }
    $('message-actions').hidden = true;
  }

  // What to do, in plain words, after a refusal whose cause lies outside the
  // field it names (by the message's code).
  function whatToDo(error) {
    if (error.code !== 'ability_does_not_fit') return '';
    return 'What to do: check each test\'s correlation with ability against the battery\'s manual (the subtests\' ' +
      'correlations with the full-scale score), one for each test, in the order of the matrix\'s tests.' +
      (repairOf ? ' The grid holds the nearest valid matrix of a repair: if the correlations are right, check the ' +
        'matrix\'s values against their source too, since a repaired matrix leaves less room for an ability.' : '');
  }

  function showErrors(errors) {
    const advice = errors.map(whatToDo).filter((text) => text);
    const text = [shown(errors), ...advice].join('\n');
    notComputed('Not computed.', `No report: ${text}`);
    message(text);
    const control = errors.length && controls[errors[0].field] ? $(controls[errors[0].field]) : null;
    if (control) mark(control, text);
  }

  // ---- the calculation --------------------------------------------------
  let last = null;  // the answer shown, of the last Compute
  // The cells the user gave and their repair, once the repair was taken:
  // while the grid holds the repair, a calculation is of the given cells
  // with the repair taken, so the report's appendix says what it changed, as
  // the command line's does.
  let repairOf = null;

  function setRunning(running) {
    $('compute').disabled = running;
    $('profile').disabled = running;
    $('cancel').disabled = !running;
  }

  function showProgress(text, tenths) {
    $('progress').value = tenths;
    $('progress-text').textContent = text;
  }

  // With threads, the progress waits in the core's shared memory: a 32-bit
  // sequence number, odd while it is written, the part done in tenths of a
  // percent, then the line (ended by a zero byte). What is read between two
  // equal even numbers is whole; a number still `since` is the last run's.
  function readMailbox(memory, address, since) {
    const words = new Int32Array(memory, address, 2);
    const before = Atomics.load(words, 0);
    const tenths = Atomics.load(words, 1);
    const bytes = new Uint8Array(memory, address + 8, 248).slice();
    if (before % 2 !== 0 || Atomics.load(words, 0) !== before || before === since) return null;
    const end = bytes.indexOf(0);
    return { text: new TextDecoder().decode(bytes.subarray(0, end < 0 ? bytes.length : end)), tenths };
  }

  // Asks the core for one calculation; resolves with its answer, or null
  // when cancelled.
  function calculate(asked) {
    runner = runner || startWorker(runnerUrl, runnerStart);
    setRunning(true);
    $('progress').value = 0;
    $('progress-text').textContent = 'Starting...';
    let poll = null;
    let lastText = '';
    const onEvent = (data) => {
      if (data.type === 'progress') showProgress(data.text, data.tenths);
      if (data.type === 'mailbox') {
        poll = setInterval(() => {
          const progress = readMailbox(data.memory, data.address, data.since);
          if (progress && progress.text !== lastText) showProgress(lastText = progress.text, progress.tenths);
        }, 100);
      }
    };
    return new Promise((resolve) => {
      cancelRun = () => {
        runner.terminate();
        runner = null;
        resolve(null);
      };
      call(runner, { type: 'calculate', request: asked }, onEvent).then(resolve, () => resolve(null));
    }).finally(() => {
      clearInterval(poll);
      cancelRun = null;
      setRunning(false);
    });
  }

  $('cancel').addEventListener('click', () => {
    if (!cancelRun) return;
    cancelRun();
    notComputed('Cancelled.', 'No report: the Compute was cancelled.');
    $('compute').focus();
  });

  const sameCells = (a, b) => JSON.stringify(a) === JSON.stringify(b);

  // The results of the last answer, or none: a Compute that does not
  // complete leaves no report of an earlier form on screen as if current,
  // and says why there is none where the report was.
  function showResults(answer, why) {
    last = answer;
    $('report').textContent = answer ? answer.report : '';
    $('report-state').textContent = answer ? '' : why;
    $('chart').textContent = '';
    if (answer && answer.svg) {
      const svg = new DOMParser().parseFromString(answer.svg, 'image/svg+xml').documentElement;
      $('chart').appendChild(document.importNode(svg, true));
    }
    for (const id of ['download-report', 'download-csv', 'download-json', 'print']) $(id).disabled = !answer;
    for (const id of ['download-svg', 'download-png']) $(id).disabled = !(answer && answer.svg);
    $('download-profile-csv').disabled = !(answer && answer.profile_csv);
  }

  // A Compute that ends without a report: the bar emptied, the line says so.
  function notComputed(text, why) {
    $('progress').value = 0;
    $('progress-text').textContent = text;
    showResults(null, why);
  }

  let starting = false;
  let lastWithScores = false;
  async function compute(withScores) {
    if (starting || cancelRun) return;
    starting = true;
    lastWithScores = withScores;
    try {
      await computeWhatIsShown(withScores);
    } finally {
      starting = false;
    }
  }

  // Computes exactly what the form shows: a matrix text typed or pasted and
  // not yet read is read first, and a text that cannot be read stops the
  // Compute rather than leaving the grid's earlier matrix to be run.
  async function computeWhatIsShown(withScores) {
    await ready;
    message('');
    unmarkAll();
    await reading;
    const typedText = $('matrix').value;
    if (typedText.trim() && typedText !== shownText && !(await readMatrixText(typedText, 'The matrix text'))) {
      refuse(textProblem, 'matrix');
      return;
    }
    if (!typedText.trim()) showMatrixText(matrixText);
    if (!k()) {
      refuse(`The number of tests must be a whole number from ${limits.min_tests} to ${limits.max_tests}.`, 'k');
      return;
    }
    if (implausibleZ()) return;
    await reading;
    const asked = request(withScores);
    if (repairOf && sameCells(repairOf.repaired, asked.battery.cells)) {
      asked.battery.cells = repairOf.given;
      asked.repair = 'take';
      asked.repair_limit = limits.max_repair_limit;
    } else {
      repairOf = null;
    }
    save();
    showResults(null, 'Computing...');
    const answer = await calculate(asked);
    if (!answer) return;
    if (answer.status !== 'completed') {
      // A repair fits the grid only when the grid is the battery run.
      if (answer.repair_offer && answer.repair_offer.found && !asked.tests) {
        notComputed('Not computed: the matrix is not a valid correlation matrix.',
          'No report: the matrix is not a valid correlation matrix (see the question about it).');
        offerRepair(answer);
      } else {
        showErrors(answer.errors);
      }
      return;
    }
    $('progress').value = 1000;
    $('progress-text').textContent = 'Done.';
    showResults(answer, '');
    message(shown(answer.warnings));
    $('report').focus();
  }

  // A Compute refused before or by the core: the message, the field marked
  // and focused, and no report.
  function refuse(text, id) {
    notComputed('Not computed.', `No report: ${text}`);
    message(text);
    if (id) mark($(id), text);
  }

  // An ability read as a z score that no person has (beyond 5 either way:
  // fewer than one in a million) is a score on another scale: refused in
  // the page with the index scale offered, rather than as a number the
  // core cannot place.
  function implausibleZ() {
    const typed = $('ability').value.trim();
    if (!typed || $('ability-scale').value) return false;
    const ends = typed.split(':').map((end) => Number(end.trim()));
    if (!ends.every((end) => Number.isFinite(end) && Math.abs(end) > 5)) return false;
    refuse(`${typed} is not a plausible z score: z scores lie within a few units of 0. ` +
      'If it is an index score (mean 100, SD 15, as an IQ), read it on the index scale.', 'ability');
    // The offer beside the message at the field, where the focus is.
    $('ability-error').after($('message-actions'));
    $('message-actions').hidden = false;
    return true;
  }
  $('use-index-scale').addEventListener('click', () => {
    $('ability-scale').value = 'index';
    compute(lastWithScores);
  });

  // Offers the nearest valid correlation matrix in a dialog of the page's
  // own, in plain words with the tests' names, each button saying what it
  // does; the core's question under "In the program's words". Taken, the
  // repair goes into the grid, each cell it changed marked with its value
  // before; kept (or Escape), the grid stays as typed.
  function offerRepair(answer) {
    const offer = answer.repair_offer;
    const dialog = $('repair-dialog');
    const changed = offer.changes.length;
    const paragraph = (text) => { const p = document.createElement('p'); p.textContent = text; return p; };
    const nameOf = (given, i) => given || testName(i);
    $('repair-words').replaceChildren(
      paragraph('No group of people can have all of these correlations at once: the matrix is not a valid ' +
        'correlation matrix (not positive definite). A value is often mistyped, has the wrong sign, or was ' +
        'taken from a different sample.'),
      paragraph(`The nearest valid correlation matrix changes ${changed} ` +
        `${changed === 1 ? 'correlation' : 'correlations'}, the largest by ${offer.largest_change.toFixed(3)}: ` +
        `${nameOf(offer.row_test, offer.row)} with ${nameOf(offer.column_test, offer.column)}.`),
      paragraph('"Put the nearest valid matrix in the grid" puts it in the grid with each changed correlation ' +
        'marked and its value before; nothing is computed until you have checked it and pressed Compute. ' +
        '"Keep my matrix" leaves the grid as you typed it, to correct it against its source.'));
    $('repair-question').textContent = offer.question;
    $('repair-details').open = false;
    const close = (take) => {
      dialog.onclose = null;
      if (dialog.open) dialog.close();
      if (take) takeRepair(offer);
      else keepMatrix(answer);
    };
    $('repair-take').onclick = () => close(true);
    $('repair-keep').onclick = () => close(false);
    dialog.onclose = () => close(false);
    dialog.showModal();
    $('repair-take').focus();
  }

  function takeRepair(offer) {
    const given = gridCells();
    buildGrid(offer.cells);
    repairOf = { given, repaired: gridCells() };
    for (const { row, column } of offer.changes) {
      const before = given[row - 1][column - 1];
      const cell = $(`cell-${row}-${column}`);
      cell.classList.add('repaired');
      cell.title = `Changed by the repair from ${before}`;
      cell.setAttribute('aria-label', `${cell.getAttribute('aria-label')}, changed by the repair from ${before}`);
    }
    readGrid();
    message('');
    const changed = offer.changes.length;
    status(`The nearest valid correlation matrix is in the grid (${changed} ` +
      `${changed === 1 ? 'correlation' : 'correlations'} changed, marked): check it and compute.`);
    $(`cell-${offer.row}-${offer.column}`).focus();
  }

  function keepMatrix(answer) {
    showErrors(answer.errors);
    $('report-state').textContent = 'No report: the matrix is not a valid correlation matrix, and it is kept as typed.';
    message('The matrix is kept as you typed it. It is not a valid correlation matrix: check its values against ' +
      'their source (a typing error, a sign, or correlations from different samples); Compute offers the nearest ' +
      'valid matrix again.');
    const cell = $(`cell-${answer.repair_offer.row}-${answer.repair_offer.column}`);
    if (cell) cell.focus();
  }

  $('battery').addEventListener('submit', (e) => { e.preventDefault(); compute(false); });
  $('profile').addEventListener('click', () => {
    if (!$('scores').value.trim()) { message('Type the person\'s scores first.'); $('scores').focus(); return; }
    compute(true);
  });

  // ---- downloads and printing ----------------------------------------
  // Every download is a text of the last answer (the matrix: the core's
  // text of the grid); none asks the core again.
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

  $('download-report').addEventListener('click', () => download('tessaline-report.txt', last.report, 'text/plain'));
  $('download-csv').addEventListener('click', () => download('tessaline.csv', last.csv, 'text/csv'));
  $('download-json').addEventListener('click', () => download('tessaline.json', last.outcome, 'application/json'));
  // The profile as a table of its own, as --profile-csv writes it (the CSV
  // stays one table of the base rates; the JSON holds the profile).
  $('download-profile-csv').addEventListener('click', () =>
    download('tessaline-profile.csv', last.profile_csv, 'text/csv'));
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
  $('download-matrix').addEventListener('click', async () => {
    await reading;
    download('matrix.txt', matrixText, 'text/plain');
  });
  $('print').addEventListener('click', () => window.print());

  // ---- the last battery, in this browser only -------------------------
  function save() {
    try {
      localStorage.setItem(storageKey, JSON.stringify({
        k: $('k').value, matrix: matrixText, level: $('level').value, notes: $('notes').value,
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
    await ready;
    buildGrid(null);
    readGrid();
    if (!kept) return;
    $('level').value = kept.level || String(limits.default_level);
    $('notes').value = kept.notes || '';
    $('k').value = kept.k;
    if (kept.matrix && await readMatrixText(kept.matrix, 'The last battery')) {
      status(`The last battery (${k()} tests) is back from this browser's storage.`);
    }
  }
  restore();
})();
