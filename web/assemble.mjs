// Puts the page together: web/page/index.html with its style sheet, script,
// worker and the two core modules (tessaline-core.js, the WebAssembly
// inside: one without threads, one with threads and emscripten's worker
// for them, tessaline-core.worker.js beside it) in one HTML file that works
// opened from disk, its footer naming the version VERSION_FILE holds (the
// build's generated/version.txt, the version its core reports).
//
//   node web/assemble.mjs CORE.js THREADED_CORE.js VERSION_FILE OUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [core, threadedCore, versionFile, out] = process.argv.slice(2);
const page = join(dirname(fileURLToPath(import.meta.url)), 'page');
const read = (name) => readFileSync(join(page, name), 'utf8');
// Text inside a <script> element ends at "</script": written "<\/script".
const inScript = (text) => text.replace(/<\/(script)/gi, '<\\/$1');
const parts = {
  '/*STYLE*/': read('style.css'),
  '/*CORE*/': inScript(readFileSync(core, 'utf8')),
  '/*THREADED_CORE*/': inScript(readFileSync(threadedCore, 'utf8')),
  '/*PTHREAD*/': inScript(readFileSync(threadedCore.replace(/\.js$/, '.worker.js'), 'utf8')),
  '/*WORKER*/': inScript(read('worker.js')),
  '/*APP*/': inScript(read('app.js')),
  '/*VERSION*/': readFileSync(versionFile, 'utf8').trim(),
};
let html = read('index.html');
for (const [mark, text] of Object.entries(parts)) {
  const at = html.indexOf(mark);
  if (at < 0) throw new Error(`index.html has no ${mark}`);
  html = html.slice(0, at) + text + html.slice(at + mark.length);
}
writeFileSync(out, html);
