// The worker that runs the core (the core's script and this one in one
// blob). The page's first message starts the core: {type: "start",
// threads: null} for the core without threads, or, for the core with
// threads, threads: {core, pthread}, the core's script and emscripten's
// thread worker as Blobs, from which the core starts its thread workers.
// Every call answers with the message's id and the core's JSON answer. A
// calculation's progress comes as {type: "progress", text, tenths} messages,
// the text in the command line's words and the part done in tenths of a
// percent; with threads the thread that starts the calculation is busy
// counting until it ends, so it first sends {type: "mailbox", memory,
// address, since}: the shared memory, the place in it where the progress
// waits for the page, and the sequence number the last run left there.
'use strict';
let core = null;

function start(threads) {
  const options = { onProgress: (text, tenths) => postMessage({ type: 'progress', text, tenths }) };
  if (threads) {
    const pthreadUrl = URL.createObjectURL(threads.pthread);
    options.mainScriptUrlOrBlob = threads.core;
    options.locateFile = (path, prefix) => (path.endsWith('.worker.js') ? pthreadUrl : prefix + path);
  }
  core = TessalineCore(options);
}

// A text too large for the core's memory, answered as the call it was
// given to answers a refusal.
class TooLarge extends Error {}

// The core's function `name` called with text arguments, its JSON answer
// read. Each text is handed over in the core's heap: ccall would put it on
// the core's stack (5 MB, four bytes a character), which a pasted text of
// two megabytes overruns, leaving the core's memory broken for every later
// call.
function ask(M, name, args) {
  const texts = [];
  try {
    for (const arg of args) {
      const size = M.lengthBytesUTF8(arg) + 1;
      const text = M._malloc(size);
      if (!text) throw new TooLarge();
      texts.push(text);
      M.stringToUTF8(arg, text, size);
    }
    return JSON.parse(M.UTF8ToString(M.ccall(name, 'number', args.map(() => 'number'), texts)));
  } finally {
    for (const text of texts) M._free(text);
  }
}
const tooLarge = 'the text is too large for the memory of this page';

function calculate(M, message) {
  if (M._tess_progress_mailbox) {
    const address = M._tess_progress_mailbox();
    const since = Atomics.load(new Int32Array(M.HEAPU8.buffer, address, 1), 0);
    postMessage({ type: 'mailbox', memory: M.HEAPU8.buffer, address, since });
  }
  return ask(M, 'tess_calculate', [JSON.stringify(message.request)]);
}

function readFile(M, message) {
  try { M.FS.mkdir('/session'); } catch (e) { /* already there */ }
  M.FS.writeFile('/session/matrix-file', message.bytes);
  const answer = ask(M, 'tess_read_matrix_file', ['/session/matrix-file', message.name]);
  M.FS.unlink('/session/matrix-file');
  return answer;
}

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'start') { start(message.threads); return; }
  const M = await core;
  let answer;
  try {
    if (message.type === 'calculate') answer = calculate(M, message);
    else if (message.type === 'limits') answer = ask(M, 'tess_limits', []);
    else if (message.type === 'read') answer = ask(M, 'tess_read_matrix', [message.text]);
    else if (message.type === 'read-battery') answer = ask(M, 'tess_read_battery', [JSON.stringify(message.request)]);
    else if (message.type === 'read-file') answer = readFile(M, message);
  } catch (error) {
    if (!(error instanceof TooLarge)) throw error;
    answer = message.type === 'calculate'
      ? { status: 'refused', errors: [{ code: 'too_large', field: '', subject: 'none', message: tooLarge }], warnings: [] }
      : { ok: false, message: tooLarge };
  }
  postMessage({ type: 'answer', id: message.id, answer });
};
