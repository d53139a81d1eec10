// A local server for one page, sending the two headers that give it shared
// memory (cross-origin isolation), so that the page computes on threads.
//
//   const server = await serveIsolated(pagePath);
//   ... page.goto(`${server.url}/tessaline.html`) ...
//   server.close();
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';

export async function serveIsolated(pagePath) {
  const server = createServer((request, response) => {
    response.writeHead(200, {
      'Content-Type': 'text/html; charset=utf-8',
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    });
    response.end(readFileSync(pagePath));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}
