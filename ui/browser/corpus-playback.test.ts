// Every kind of source people hand the program, compressed by the real job, then played by two
// players no one here wrote: Chromium's <video> and, where it is installed, GStreamer's decodebin.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launch } from './states';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const encoder = join(root, 'build', 'asan', 'tests', 'engine', 'corpus_encode');

// Each output as players must show it: upright, even-sized.
const OUTPUTS: Record<string, [number, number]> = {
    'plain@original': [640, 360],
    'phone_portrait@original': [1080, 1920],
    'phone_portrait@720': [720, 1280],
    'phone_hdr_hlg@original': [720, 1280],
    'phone_hdr_hlg@720': [720, 1280],
    'phone_dolby_vision@original': [720, 1280],
    'hdr10_pq@original': [640, 360],
    'prores_422_10@original': [640, 360],
    'screen_444@original': [640, 400],
    'odd_size@original': [640, 360],
    'interlaced_ts@original': [720, 576],
    'mkv_subtitles@original': [640, 360],
    'cover_art@original': [480, 270],
    'audio_96k_24bit@original': [640, 360],
    'audio_7_1@original': [640, 360],
    'vp9_opus@original': [640, 360],
};

let folder: string;
let outputs: Record<string, string> = {};
let server: Server;
let origin: string;
let browser: Browser;
let page: Page;

// The corpus is made once into the build tree by its script; the jobs need the engine's
// encoder tool, which the C++ suite builds (built here when this suite runs first).
function encodeCorpus(): Record<string, string> {
    const kinds = [...new Set(Object.keys(OUTPUTS).map((name) => name.split('@')[0]))];
    const made = execFileSync('python3', [join(root, 'tests', 'corpus', 'make_corpus.py'), ...kinds], {
        encoding: 'utf8',
    });
    const sources = JSON.parse(made) as Record<string, string>;
    if (!existsSync(encoder)) {
        execFileSync('cmake', ['--preset', 'asan'], { cwd: root, stdio: 'ignore' });
        execFileSync('cmake', ['--build', '--preset', 'asan', '--target', 'corpus_encode'], {
            cwd: root,
            stdio: 'inherit',
        });
    }
    const specs = Object.keys(OUTPUTS).map((name) => `${name}=${sources[name.split('@')[0]]}`);
    const listed = execFileSync(encoder, [folder, ...specs], { encoding: 'utf8', maxBuffer: 1 << 24 });
    return Object.fromEntries(listed.trim().split('\n').map((line) => line.split('\t') as [string, string]));
}

beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), 'clipsqueeze-corpus-play-'));
    outputs = encodeCorpus();
    server = createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname.slice(1));
        const file = Object.values(outputs).find((path) => basename(path) === name);
        if (!file) {
            response.writeHead(200, { 'Content-Type': 'text/html' });
            response.end('<!doctype html><title>players</title>');
            return;
        }
        response.writeHead(200, { 'Content-Type': 'video/mp4' });
        response.end(readFileSync(file));
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    browser = await launch();
    page = await browser.newPage();
    await page.goto(`${origin}/`);
}, 600_000);

afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => server?.close(resolve));
    if (folder) rmSync(folder, { recursive: true, force: true });
});

describe.each(Object.entries(OUTPUTS))('%s', (name, [width, height]) => {
    test('every job finished', () => {
        expect(outputs[name]).toBeTruthy();
    });

    test("plays in Chromium's <video> past half a second, upright", async () => {
        const url = `${origin}/${encodeURIComponent(basename(outputs[name]))}`;
        await page.evaluate(async (src) => {
            document.querySelector('video')?.remove();
            const video = document.createElement('video');
            video.muted = true;
            video.src = src;
            document.body.append(video);
            await video.play();
        }, url);
        await expect
            .poll(() => page.evaluate(() => document.querySelector('video')?.currentTime ?? 0), {
                timeout: 30_000,
                interval: 50,
            })
            .toBeGreaterThan(0.5);
        const shown = await page.evaluate(() => {
            const video = document.querySelector('video');
            return [video?.videoWidth, video?.videoHeight, video?.error?.code ?? null];
        });
        expect(shown).toEqual([width, height, null]);
    });

    test("decodes in GStreamer's decodebin", () => {
        const gst = spawnSync('gst-launch-1.0', ['--version']);
        if (gst.error) {
            console.log('GStreamer (gst-launch-1.0) is not installed: decodebin check skipped');
            return;
        }
        const run = spawnSync(
            'gst-launch-1.0',
            ['-q', 'filesrc', `location=${outputs[name]}`, '!', 'decodebin', 'name=d', 'd.', '!', 'queue', '!',
                'fakesink', 'd.', '!', 'queue', '!', 'fakesink'],
            { encoding: 'utf8', timeout: 60_000 },
        );
        expect(run.stderr + (run.error?.message ?? '')).toBe('');
        expect(run.status).toBe(0);
    });
});
