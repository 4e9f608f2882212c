// Serves the built page the way the desktop shell does: unknown paths get the document, and the
// document carries the content security policy header.
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import { extname, join, normalize } from 'node:path';

export const POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; media-src 'self' asset: http://asset.localhost https://asset.localhost";

const TYPES: Record<string, string> = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.png': 'image/png',
};

// A document with an inline script, to show that a violation would be noticed.
export const INLINE_PROBE = '/__probe/inline-script.html';

export async function serve(root: string): Promise<{ server: Server; origin: string }> {
    const server = createServer(async (request, response) => {
        let path = new URL(request.url ?? '/', 'http://localhost').pathname;
        if (path === INLINE_PROBE) {
            response.writeHead(200, { 'Content-Type': TYPES['.html'], 'Content-Security-Policy': POLICY });
            response.end('<!doctype html><title>probe</title><script>document.title = "ran";</script>');
            return;
        }
        if (path === '/') path = '/index.html';
        let body: Buffer;
        try {
            body = await readFile(join(root, normalize(path)));
        } catch {
            path = '/index.html';
            body = await readFile(join(root, path));
        }
        const headers: Record<string, string> = { 'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream' };
        if (path === '/index.html') headers['Content-Security-Policy'] = POLICY;
        response.writeHead(200, headers);
        response.end(body);
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const address = server.address();
    if (!address || typeof address === 'string') throw new Error('no port');
    return { server, origin: `http://127.0.0.1:${address.port}` };
}
