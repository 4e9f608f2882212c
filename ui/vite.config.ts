/// <reference types="vitest/config" />
import { defineConfig } from 'vite';

export default defineConfig({
    esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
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
