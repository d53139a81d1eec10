// The worker that runs the core (appended to tessaline-core.js in one blob).
// Every call answers with the message's id; a run's progress comes as
// {type: "progress", text} messages, in the command line's own words.
'use strict';
const core = TessalineCore({ onProgress: (text) => postMessage({ type: 'progress', text }) });

function run(M, message) {
  try { M.FS.mkdir('/session'); } catch (e) { /* already there */ }
  for (const name of ['/session/chart.svg', '/session/scores.txt']) {
    try { M.FS.unlink(name); } catch (e) { /* not there */ }
  }
  if (message.scores !== undefined) M.FS.writeFile('/session/scores.txt', message.scores);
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

onmessage = async (event) => {
  const message = event.data;
  const M = await core;
  let answer;
  if (message.type === 'run') answer = run(M, message);
  else if (message.type === 'read') answer = JSON.parse(M.ccall('tess_read_matrix', 'string', ['string'], [message.text]));
  else if (message.type === 'repair') answer = JSON.parse(M.ccall('tess_repair', 'string', ['string'], [message.text]));
  postMessage({ type: 'answer', id: message.id, answer });
};
