// The worker that runs the core (the core's script and this one in one
// blob). The page's first message starts the core: {type: "start",
// threads: null} for the core without threads, or, for the core with
// threads, threads: {core, pthread}, the core's script and emscripten's
// thread worker as Blobs, from which the core starts its thread workers.
// Every call answers with the message's id. A run's progress comes as
// {type: "progress", text} messages in the command line's own words; with
// threads the thread that starts the run is busy counting until it ends,
// so the run first sends {type: "mailbox", memory, address, since}: the
// shared memory, the place in it where the progress line waits for the
// page, and the sequence number the last run left there.
'use strict';
let core = null;

function start(threads) {
  const options = { onProgress: (text) => postMessage({ type: 'progress', text }) };
  if (threads) {
    const pthreadUrl = URL.createObjectURL(threads.pthread);
    options.mainScriptUrlOrBlob = threads.core;
    options.locateFile = (path, prefix) => (path.endsWith('.worker.js') ? pthreadUrl : prefix + path);
  }
  core = TessalineCore(options);
}

// The folder of the files a call reads or writes.
function session(M) {
  try { M.FS.mkdir('/session'); } catch (e) { /* already there */ }
}

function run(M, message) {
  session(M);
  for (const name of ['/session/chart.svg', '/session/scores.txt']) {
    try { M.FS.unlink(name); } catch (e) { /* not there */ }
  }
  if (message.scores !== undefined) M.FS.writeFile('/session/scores.txt', message.scores);
  if (M._tess_progress_mailbox) {
    const address = M._tess_progress_mailbox();
    const since = Atomics.load(new Int32Array(M.HEAPU8.buffer, address, 1), 0);
    postMessage({ type: 'mailbox', memory: M.HEAPU8.buffer, address, since });
  }
  const status = M.ccall('tess_run', 'number', ['string', 'string'], [message.args.join('\x1f'), message.input]);
  let svg = '';
  try { svg = M.FS.readFile('/session/chart.svg', { encoding: 'utf8' }); } catch (e) { /* no chart asked */ }
  return {
    status,
    output: M.ccall('tess_output', 'string', [], []),
    errors: M.ccall('tess_errors', 'string', [], []),
    svg,
  };
}

function readFile(M, message) {
  session(M);
  M.FS.writeFile('/session/matrix-file', message.bytes);
  const answer = JSON.parse(M.ccall('tess_read_matrix_file', 'string', ['string', 'string'],
    ['/session/matrix-file', message.name]));
  M.FS.unlink('/session/matrix-file');
  return answer;
}

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'start') { start(message.threads); return; }
  const M = await core;
  let answer;
  if (message.type === 'run') answer = run(M, message);
  else if (message.type === 'read') answer = JSON.parse(M.ccall('tess_read_matrix', 'string', ['string'], [message.text]));
  else if (message.type === 'read-file') answer = readFile(M, message);
  else if (message.type === 'repair') answer = JSON.parse(M.ccall('tess_repair', 'string', ['string'], [message.text]));
  postMessage({ type: 'answer', id: message.id, answer });
};
