import { defineConfig } from 'vitest/config';

// The built page in Debian's Chromium: slow to start on a small machine, so generous time-outs.
export default defineConfig({
    test: {
        environment: 'node',
        include: ['browser/**/*.test.ts'],
        globalSetup: ['browser/global-setup.ts'],
        fileParallelism: false,
        testTimeout: 60_000,
        hookTimeout: 120_000,
    },
});
