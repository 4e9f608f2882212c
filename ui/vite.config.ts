/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';

// The page ships inside the program and has no version of its own: the program's is set once,
// in the top CMakeLists.txt, and read from there.
function productVersion(): string {
    const top = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
    const found = /project\(clipsqueeze VERSION (\d+\.\d+\.\d+)/.exec(top);
    if (!found) throw new Error('no project(clipsqueeze VERSION x.y.z) in ../CMakeLists.txt');
    return found[1];
}

export default defineConfig({
    // Classic calls, h(type, props, ...children), rather than the automatic runtime's
    // jsx(type, { ...props, children }): the page is stored with a size budget, and this is the
    // smaller of the two. tsconfig keeps the automatic runtime for its types, which are the same.
    esbuild: {
        jsx: 'transform',
        jsxFactory: 'h',
        jsxFragment: 'Fragment',
        jsxInject: "import { h, Fragment } from 'preact'",
    },
    define: { __APP_VERSION__: JSON.stringify(productVersion()) },
    // The document without the white space between its tags, once the asset links are in.
    plugins: [
        {
            name: 'compact-document',
            transformIndexHtml: { order: 'post', handler: (html: string) => html.replace(/>\s+</g, '><') },
        },
    ],
    server: { port: 1420, strictPort: true },
    build: {
        // One small entry chunk: the preload polyfill would only add bytes to the embedded page.
        modulePreload: { polyfill: false },
        assetsInlineLimit: 0,
        reportCompressedSize: false,
    },
    test: {
        environment: 'happy-dom',
        include: ['src/**/*.test.{ts,tsx}'],
        // The stylesheet's own text is under test, so CSS is not blanked out.
        css: { include: /style\.css/ },
    },
});
