// Serves the web edition's build folder on a loopback port, to try the page:
//   node scripts/web-serve.mjs build-web [PORT]
// A POST to /requests (the page with ?post=/requests) is answered as filed,
// and its size told here.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';

const root = resolve(process.argv[2] ?? 'build-web');
const port = Number(process.argv[3] ?? 8437);
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  if (request.method === 'POST' && path === '/requests') {
    let bytes = 0;
    request.on('data', (chunk) => { bytes += chunk.length; });
    request.on('end', () => {
      console.log(`a request was POSTed: ${bytes} bytes of form`);
      response.writeHead(201).end('filed');
    });
    return;
  }
  const file = normalize(join(root, path === '/' ? 'index.html' : path));
  if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
  response.end(readFileSync(file));
});
server.listen(port, '127.0.0.1', () => {
  console.log(`the page is at http://127.0.0.1:${server.address().port}/ (and ?post=/requests to try the POST); Ctrl-C ends`);
});
