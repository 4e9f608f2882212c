// The browser suites' way through the screen: a page of the built program with the fake bridge,
// and the steps that bring it to each state as a user would (clicks and the backend's answers).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { expect } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
export const shots = join(here, '..', 'test-results');

export const HOLIDAY = {
    duration_secs: 125.4,
    codec: 'h264',
    width: 1920,
    height: 1080,
    file_size_bytes: 52428800,
    file_name: 'holiday.mp4',
};

export function launch(): Promise<Browser> {
    return chromium.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: [
            '--no-sandbox',
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
        ],
    });
}

// A page, in a context of its own (close that to let it go), whose every load gets the fake
// bridge before the page's own script.
export async function fakePage(browser: Browser, options?: Parameters<Browser['newContext']>[0]): Promise<Page> {
    const page = await (await browser.newContext(options)).newPage();
    await page.addInitScript({ path: join(here, 'fake-bridge.js') });
    return page;
}

// The machine may be busy: give polled conditions far longer than the one-second default.
export const poll = <T>(fn: () => Promise<T>) => expect.poll(fn, { timeout: 20_000, interval: 50 });

export function walks(page: Page, origin: string) {
    const fake = <T>(fn: string): Promise<T> => page.evaluate(fn) as Promise<T>;

    async function open() {
        await page.goto(origin + '/');
        await page.getByText('Select a video file').waitFor();
    }

    async function toReady(facts = HOLIDAY) {
        await open();
        await fake(`__fake.auto['dialog.open'] = '/home/sam/Videos/holiday.mp4'`);
        await page.getByRole('button', { name: /Select a video file/ }).click();
        await poll(() => fake<string[]>('__fake.pendingCommands()')).toEqual(['probe_video']);
        await fake(`__fake.reply('probe_video', ${JSON.stringify(facts)})`);
        await page.getByRole('heading', { name: facts.file_name }).waitFor();
    }

    async function toTargetSize() {
        await toReady();
        await page.getByRole('radio', { name: 'Target size' }).click();
        await page.getByRole('textbox').waitFor();
    }

    async function toCompressing(progress = 0.5) {
        await toReady();
        await fake(`__fake.auto['dialog.save'] = '/home/sam/Videos/holiday_compressed.mp4'`);
        await page.getByRole('button', { name: 'Compress Video' }).click();
        await page.getByRole('button', { name: 'Cancel' }).waitFor();
        await fake(`__fake.send({ status: 'compressing', progress: ${progress}, speed: '2.13x', out_time_secs: 62.7 })`);
        await page.getByText(`${Math.round(progress * 100)}%`, { exact: true }).waitFor();
    }

    async function toDone() {
        await toCompressing(0.9);
        await fake(`__fake.auto['probe_video'] = { ...${JSON.stringify(HOLIDAY)}, file_size_bytes: 20971520 }`);
        await fake(`__fake.send({ status: 'done', progress: 1, speed: '2.2x', out_time_secs: 125.4, output_path: '/home/sam/Videos/holiday_compressed.mp4' })`);
        await page.getByText('(60% smaller)', { exact: true }).waitFor();
    }

    async function toError() {
        await toCompressing(0.3);
        await fake(`__fake.send({ status: 'error', error: 'ffmpeg exited with code 1: Conversion failed!' })`);
        await page.getByRole('alert').waitFor();
    }

    // The samples: the estimate under the slider, the look line, Compare's pictures.
    const sampled = async (cmd: string, value: unknown) => {
        await poll(() => fake<string[]>('__fake.sampleCommands()')).toContain(cmd);
        await fake(`__fake.sample('${cmd}', ${JSON.stringify(value)})`);
    };

    async function toEstimate() {
        await toReady();
        await sampled('estimate_size', { bytes: 13002342, video_bytes: 0, audio_bytes: 0, container_bytes: 0, crf: 30, samples: 3, sampled_secs: 6 });
        await page.getByText('≈ 12.4 MB (75% smaller)').waitFor();
    }

    async function toSameLook() {
        await toReady();
        await page.getByRole('radio', { name: 'Same look' }).click();
        await page.getByRole('radiogroup', { name: 'Look' }).waitFor();
    }

    async function toSearching() {
        await toSameLook();
        await fake(`__fake.auto['dialog.save'] = '/home/sam/Videos/holiday_compressed.mp4'`);
        await page.getByRole('button', { name: 'Compress Video' }).click();
        await page.getByRole('button', { name: 'Cancel' }).waitFor();
        await fake(`__fake.send({ status: 'compressing', progress: 0.3, stage: 'search' })`);
        await page.getByText('30%', { exact: true }).waitFor();
    }

    async function toLookDone() {
        await toDone();
        await sampled('check_look', { ssim: 0.9891, level: 'indistinguishable', samples: 3, sampled_secs: 6 });
        await page.getByRole('button', { name: 'Compare' }).waitFor();
    }

    // The pictures are the page's own icon drawn at a 16:9 output's size.
    async function toCompare() {
        await toLookDone();
        await page.getByRole('button', { name: 'Compare' }).click();
        await sampled('compare_frames', { original: '/favicon-32x32.png', result: '/favicon-32x32.png', width: 640, height: 360, at_secs: 62.7 });
        await page.getByRole('img', { name: 'Result at 1:02' }).waitFor();
    }

    // The queue: the backend's rows and status as its channel would bring them.
    const say = (message: object) => fake(`__fake.queueSend(${JSON.stringify(message)})`);
    const row = (id: number, name: string, more: object = {}) => ({
        kind: 'row',
        row: {
            id,
            path: `/home/sam/Videos/${name}`,
            file_name: name,
            state: 'waiting',
            facts: { ...HOLIDAY, file_name: name, file_size_bytes: HOLIDAY.file_size_bytes * id },
            progress: 0,
            speed: '',
            output_path: null,
            output_size_bytes: null,
            error: null,
            ...more,
        },
    });
    const status = (more: object) => ({
        kind: 'status',
        status: { state: 'idle', file_index: 0, file_count: 0, done_secs: 0, total_secs: 0, speed: '', output_folder: null, summary: null, settings: null, ...more },
    });

    async function toQueue() {
        await open();
        await fake(`__fake.auto['dialog.open'] = ['/home/sam/Videos/beach.mp4', '/home/sam/Videos/boat.mkv', '/home/sam/Videos/cake.mov']`);
        await page.getByRole('button', { name: /Select a video file/ }).click();
        await poll(() => fake<string[]>('__fake.pendingCommands()')).toEqual(['queue_add']);
        await fake(`__fake.reply('queue_add', 3)`);
        await say(row(1, 'beach.mp4'));
        await say(row(2, 'boat.mkv'));
        await say(row(3, 'cake.mov', { state: 'probing', facts: null }));
        await page.getByText('Save to folder').waitFor();
    }

    async function toQueueRunning() {
        await toQueue();
        await say(row(1, 'beach.mp4', { state: 'done', progress: 1, output_path: '/out/beach_compressed.mp4', output_size_bytes: 9437184 }));
        await say(row(2, 'boat.mkv', { state: 'compressing', progress: 0.45, speed: '2.1x', output_path: '/out/boat_compressed.mp4' }));
        await say(row(3, 'cake.mov', { state: 'failed', facts: null, error: 'Could not determine video duration' }));
        await say(status({ state: 'running', file_index: 2, file_count: 2, done_secs: 181.8, total_secs: 250.8, speed: '2.1x', output_folder: '/out' }));
        await page.locator('.progress-status', { hasText: 'File 2 of 2' }).waitFor();
    }

    async function toQueueSummary() {
        await toQueueRunning();
        await say(row(2, 'boat.mkv', { state: 'skipped', output_path: '/out/boat_compressed.mp4', error: 'Already smaller than the target size' }));
        const summary = { done: 1, failed: 1, skipped: 1, cancelled: 0, input_bytes: 52428800, output_bytes: 9437184 };
        await say(status({ state: 'finished', file_count: 2, output_folder: '/out', summary }));
        await page.getByText('New files').waitFor();
    }

    // A thousand files, as the backend's queue tells a page that opens with them (one snapshot).
    async function toLongQueue() {
        await open();
        const rows = Array.from({ length: 1000 }, (_, i) => row(i + 1, `clip ${String(i + 1).padStart(4, '0')}.mp4`).row);
        await say({ kind: 'snapshot', rows, status: status({}).status });
        await page.getByRole('heading', { name: '1000 files' }).waitFor();
    }

    // The same, its list scrolled to its end by the keyboard, as a native scroller is.
    async function toLongQueueEnd() {
        await toLongQueue();
        await page.getByRole('list', { name: 'Files' }).focus();
        await page.keyboard.press('End');
        await page.getByText('clip 1000.mp4', { exact: true }).waitFor();
    }

    return {
        fake,
        open,
        toLongQueue,
        toLongQueueEnd,
        toReady,
        toTargetSize,
        toCompressing,
        toDone,
        toError,
        toQueue,
        toQueueRunning,
        toQueueSummary,
        sampled,
        toEstimate,
        toSameLook,
        toSearching,
        toLookDone,
        toCompare,
    };
}
