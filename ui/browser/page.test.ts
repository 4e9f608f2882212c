// The built page in a real browser, under the desktop shell's content security policy, with a
// fake backend behind the same bridge the shell provides.
import { mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { INLINE_PROBE, serve } from './server';
import { fakePage, HOLIDAY, launch, poll, shots, walks } from './states';

const here = dirname(fileURLToPath(import.meta.url));

let browser: Browser;
let server: Server;
let origin: string;
let page: Page;
let problems: string[];

beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    ({ server, origin } = await serve(join(here, '..', 'dist')));
    browser = await launch();
});

afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => server?.close(resolve));
});

// One page for all tests: each test starts with a fresh load of the document, which also
// re-installs the fake bridge. A new page per test costs seconds on a small machine.
beforeAll(async () => {
    page = await fakePage(browser);
    page.on('console', (message) => {
        if (message.type() === 'error' || message.type() === 'warning') problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
});

beforeEach(async () => {
    problems = [];
    await page.setViewportSize({ width: 900, height: 700 });
    await page.mouse.move(0, 0);
});

// Palette values as the stylesheet writes them, in the form Chromium reports computed colours.
function oklch(text: string): string {
    const [l, c, h] = text.split(' ');
    const lightness = Number((Number(l.replace("%", "")) / 100).toFixed(6));
    return `oklch(${lightness} ${Number(c)} ${Number(h)})`;
}
const P = {
    pageBackground: oklch('98.5% .002 247.839'),
    white: 'rgb(255, 255, 255)',
    lineGrey: oklch('92.8% .006 264.531'),
    frameGrey: oklch('87.2% .01 258.338'),
    faintText: oklch('70.7% .022 261.325'),
    mutedText: oklch('55.1% .027 264.364'),
    statusText: oklch('44.6% .03 256.802'),
    labelText: oklch('37.3% .034 259.733'),
    titleText: oklch('21% .034 264.665'),
    accent: oklch('58.5% .233 277.117'),
    primary: oklch('51.1% .262 276.966'),
    primaryHover: oklch('45.7% .24 277.023'),
    softPrimary: oklch('67.3% .182 276.935'),
    danger: oklch('57.7% .245 27.325'),
    errorBackground: oklch('97.1% .013 17.38'),
    errorBorder: oklch('88.5% .062 18.334'),
    errorText: oklch('44.4% .177 26.899'),
    successBackground: oklch('98.2% .018 155.826'),
    successBorder: oklch('92.5% .084 155.995'),
    successTitle: oklch('44.8% .119 151.328'),
    successText: oklch('52.7% .154 150.069'),
    warning: oklch('66.6% .179 58.318'),
};

type Style = Record<string, string>;
async function style(selector: string, props: string[], pseudo?: string): Promise<Style> {
    return page.$eval(
        selector,
        (element, [names, pseudoElement]) => {
            const computed = getComputedStyle(element, pseudoElement as string | undefined);
            return Object.fromEntries((names as string[]).map((n) => [n, computed.getPropertyValue(n)]));
        },
        [props, pseudo] as const,
    );
}

const fake = <T>(fn: string): Promise<T> => page.evaluate(fn) as Promise<T>;
const walk = () => walks(page, origin);
const open = () => walk().open();
const toReady = (facts = HOLIDAY) => walk().toReady(facts);
const toCompressing = (progress?: number) => walk().toCompressing(progress);
const toDone = () => walk().toDone();
const toError = () => walk().toError();

// The fill animates its width; wait until it has arrived.
async function settledFillRatio(expected: number) {
    const ratio = () =>
        page.evaluate(() => {
            const fill = document.querySelector('.fill')!.getBoundingClientRect().width;
            const track = document.querySelector('.track')!.getBoundingClientRect().width;
            return Math.round((fill / track) * 1000) / 1000;
        });
    await poll(ratio).toBe(expected);
}

async function screenshot(name: string) {
    await page.screenshot({ path: join(shots, `${name}.png`), animations: 'disabled' });
}

describe('content security policy', () => {
    test('an inline script under the same policy is reported (the check can see violations)', async () => {
        await page.goto(origin + INLINE_PROBE);
        await poll(() => fake<string[]>('__fake.violations')).toEqual([
            expect.stringMatching(/^script-src/),
        ]);
        expect(await page.title()).toBe('probe');
        expect(problems.join('\n')).toContain('Content Security Policy');
    });

    test('every state renders without a violation or console error', async () => {
        // Each walk starts with a fresh document, so look at its violations before the next.
        await toDone();
        await page.getByRole('button', { name: 'New File' }).click();
        await page.getByText('Select a video file').waitFor();
        expect(await fake<string[]>('__fake.violations')).toEqual([]);
        await toError();
        expect(await fake<string[]>('__fake.violations')).toEqual([]);
        expect(problems).toEqual([]);
    });
});

describe('shell and header', () => {
    test('document, favicon and header', async () => {
        await open();
        expect(await page.title()).toBe('ClipSqueeze - Desktop');
        const icon = await page.request.get(origin + '/favicon-32x32.png');
        expect(icon.headers()['content-type']).toBe('image/png');
        const png = await icon.body();
        expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([32, 32]);
        expect(await style('.page', ['background-color', 'min-height', 'padding-top', 'padding-left'])).toEqual({
            'background-color': P.pageBackground,
            'min-height': '700px',
            'padding-top': '16px',
            'padding-left': '16px',
        });
        expect(await style('h1', ['font-size', 'line-height', 'font-weight', 'color'])).toEqual({
            'font-size': '24px',
            'line-height': '32px',
            'font-weight': '700',
            color: P.titleText,
        });
        expect((await style('.accent', ['color'])).color).toBe(P.accent);
        expect(await style('.subtitle', ['font-size', 'color'])).toEqual({ 'font-size': '14px', color: P.mutedText });
        expect(await style('.header', ['margin-bottom', 'text-align'])).toEqual({
            'margin-bottom': '24px',
            'text-align': 'center',
        });
        expect(await style('.column', ['max-width', 'row-gap'])).toEqual({ 'max-width': '672px', 'row-gap': '16px' });
        expect(await style('.footer', ['font-size', 'color', 'padding-top', 'text-align'])).toEqual({
            'font-size': '12px',
            color: P.faintText,
            'padding-top': '16px',
            'text-align': 'center',
        });
        const font = (await style('html', ['font-family'])) ['font-family'];
        expect(font).toBe(
            'ui-sans-serif, system-ui, sans-serif, "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"',
        );
    });
});

describe('look of each state', () => {
    test('Empty: the file picker panel, and its hover look', async () => {
        await open();
        expect(
            await style('.picker', [
                'border-top-width', 'border-top-style', 'border-top-color', 'border-top-left-radius',
                'padding-top', 'cursor', 'transition-duration', 'transition-timing-function',
            ]),
        ).toEqual({
            'border-top-width': '2px',
            'border-top-style': 'dashed',
            'border-top-color': P.frameGrey,
            'border-top-left-radius': '12px',
            'padding-top': '48px',
            cursor: 'pointer',
            'transition-duration': '0.15s',
            'transition-timing-function': 'cubic-bezier(0.4, 0, 0.2, 1)',
        });
        expect(await style('.picker-symbol', ['font-size', 'margin-bottom'])).toEqual({
            'font-size': '36px',
            'margin-bottom': '12px',
        });
        expect(await style('.picker-title', ['font-size', 'font-weight', 'color'])).toEqual({
            'font-size': '18px',
            'font-weight': '500',
            color: P.labelText,
        });
        expect(await style('.picker-formats', ['font-size', 'color', 'margin-top'])).toEqual({
            'font-size': '14px',
            color: P.faintText,
            'margin-top': '4px',
        });
        expect(await style('.picker-hint', ['font-size', 'color', 'margin-top'])).toEqual({
            'font-size': '12px',
            color: P.faintText,
            'margin-top': '8px',
        });
        await screenshot('empty');

        await page.hover('.picker');
        await poll(() => style('.picker', ['border-top-color', 'background-color'])).toEqual({
            'border-top-color': P.softPrimary,
            'background-color': 'oklab(0.962 0.000726763 -0.0179853 / 0.5)',
        });
    });

    test('Loading: the spinner ring', async () => {
        await open();
        await fake(`__fake.auto['dialog.open'] = '/v/a.mp4'`);
        await page.getByRole('button', { name: /Select a video file/ }).click();
        await page.getByText('Reading video info...').waitFor();
        expect(
            await style('.spinner', [
                'width', 'height', 'border-top-color', 'border-right-color', 'border-right-width',
                'border-top-left-radius', 'animation-duration', 'animation-timing-function',
                'animation-iteration-count', 'margin-bottom',
            ]),
        ).toEqual({
            width: '24px',
            height: '24px',
            'border-top-color': 'rgba(0, 0, 0, 0)',
            'border-right-color': P.primary,
            'border-right-width': '2px',
            'border-top-left-radius': '9999px',
            'animation-duration': '1s',
            'animation-timing-function': 'linear',
            'animation-iteration-count': 'infinite',
            'margin-bottom': '12px',
        });
        expect(await style('.loading', ['color', 'padding-top', 'padding-bottom'])).toEqual({
            color: P.mutedText,
            'padding-top': '48px',
            'padding-bottom': '48px',
        });
    });

    test('Ready: cards, controls and the primary button', async () => {
        await toReady();
        await screenshot('ready');
        expect(
            await style('.facts-card', [
                'background-color', 'border-top-width', 'border-top-color', 'border-top-left-radius', 'padding-top', 'row-gap',
            ]),
        ).toEqual({
            'background-color': P.white,
            'border-top-width': '1px',
            'border-top-color': P.lineGrey,
            'border-top-left-radius': '12px',
            'padding-top': '16px',
            'row-gap': '12px',
        });
        expect((await style('.settings-card', ['row-gap']))['row-gap']).toBe('16px');
        expect(await style('.file-name', ['font-size', 'font-weight', 'color', 'text-overflow', 'white-space'])).toEqual({
            'font-size': '16px',
            'font-weight': '500',
            color: P.titleText,
            'text-overflow': 'ellipsis',
            'white-space': 'nowrap',
        });
        expect(await style('.change-file', ['font-size', 'color', 'background-color', 'border-top-width'])).toEqual({
            'font-size': '12px',
            color: P.faintText,
            'background-color': 'rgba(0, 0, 0, 0)',
            'border-top-width': '0px',
        });
        await page.hover('.change-file');
        expect((await style('.change-file', ['color'])).color).toBe(P.statusText);
        expect(await style('.fact-label', ['color', 'font-size'])).toEqual({ color: P.faintText, 'font-size': '14px' });
        expect((await style('.fact-value', ['font-weight']))['font-weight']).toBe('500');
        expect(await style('.control-label', ['font-size', 'font-weight', 'color'])).toEqual({
            'font-size': '14px',
            'font-weight': '500',
            color: P.labelText,
        });
        expect(await style('.crf', ['color', 'margin-left'])).toEqual({ color: P.faintText, 'margin-left': '8px' });
        expect(await style('.slider', ['accent-color', 'margin-top'])).toEqual({
            'accent-color': P.primary,
            'margin-top': '4px',
        });
        expect(
            await style('.select', [
                'border-top-width', 'border-top-color', 'border-top-left-radius', 'padding-top', 'font-size', 'background-color',
            ]),
        ).toEqual({
            'border-top-width': '1px',
            'border-top-color': P.frameGrey,
            'border-top-left-radius': '8px',
            'padding-top': '8px',
            'font-size': '14px',
            'background-color': P.white,
        });
        expect(
            await style('.btn.primary', [
                'background-color', 'color', 'border-top-left-radius', 'padding-top', 'font-weight', 'transition-duration',
            ]),
        ).toEqual({
            'background-color': P.primary,
            color: P.white,
            'border-top-left-radius': '8px',
            'padding-top': '12px',
            'font-weight': '500',
            'transition-duration': '0.15s',
        });
        await page.hover('.btn.primary');
        await poll(async () => (await style('.btn.primary', ['background-color']))['background-color']).toBe(P.primaryHover);
        const slider = page.getByRole('slider');
        await slider.fill('100');
        await page.getByText('(CRF 18)').waitFor();
        await page.getByRole('combobox').selectOption('480');
        expect(await page.getByRole('combobox').inputValue()).toBe('480');
    });

    test('Compressing: progress panel, bar at half, Cancel in danger colour', async () => {
        await toCompressing(0.5);
        await settledFillRatio(0.5);
        await screenshot('compressing');
        expect(await style('.progress-status', ['color', 'font-size'])).toEqual({ color: P.statusText, 'font-size': '14px' });
        expect((await style('.progress-speed', ['color'])).color).toBe(P.mutedText);
        expect(await style('.track', ['height', 'background-color', 'border-top-left-radius'])).toEqual({
            height: '8px',
            'background-color': P.lineGrey,
            'border-top-left-radius': '9999px',
        });
        expect(
            await style('.fill', ['height', 'background-color', 'transition-duration', 'transition-timing-function', 'transition-property']),
        ).toEqual({
            height: '8px',
            'background-color': P.primary,
            'transition-duration': '0.3s',
            'transition-timing-function': 'cubic-bezier(0.4, 0, 0.2, 1)',
            'transition-property': 'width',
        });
        expect(await style('.progress-percent', ['font-size', 'color', 'text-align'])).toEqual({
            'font-size': '12px',
            color: P.faintText,
            'text-align': 'right',
        });
        expect(await style('.btn.danger', ['background-color', 'color'])).toEqual({
            'background-color': P.danger,
            color: P.white,
        });
        expect(await page.getByRole('slider').isDisabled()).toBe(true);
        expect(await page.locator('.change-file').count()).toBe(0);
        await fake(`__fake.send({ status: 'compressing', progress: 1, speed: '2x' })`);
        await settledFillRatio(1);
    });

    test('Done: completion box and the two buttons', async () => {
        await toDone();
        await settledFillRatio(1);
        await screenshot('done');
        expect(
            await style('.success-box', ['background-color', 'border-top-color', 'border-top-width', 'border-top-left-radius', 'padding-top', 'row-gap']),
        ).toEqual({
            'background-color': P.successBackground,
            'border-top-color': P.successBorder,
            'border-top-width': '1px',
            'border-top-left-radius': '12px',
            'padding-top': '16px',
            'row-gap': '8px',
        });
        expect(await style('.success-title', ['color', 'font-weight'])).toEqual({ color: P.successTitle, 'font-weight': '500' });
        expect(await style('.success-path', ['color', 'font-size', 'word-break'])).toEqual({
            color: P.successText,
            'font-size': '14px',
            'word-break': 'break-all',
        });
        expect(await style('.saving', ['margin-left', 'font-weight'])).toEqual({ 'margin-left': '8px', 'font-weight': '500' });
        expect(await style('.btn.secondary', ['background-color', 'color'])).toEqual({
            'background-color': P.lineGrey,
            color: P.labelText,
        });
        const [again, newFile] = await page.locator('.btn').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().width));
        expect(again).toBeCloseTo(newFile, 0);
        expect(await page.getByText('Complete!', { exact: true }).isVisible()).toBe(true);
    });

    test('Done with an output that grew: the warning notice', async () => {
        await toCompressing(0.9);
        await fake(`__fake.auto['probe_video'] = { ...${JSON.stringify(HOLIDAY)}, file_size_bytes: 62914560 }`);
        await fake(`__fake.send({ status: 'done', progress: 1, output_path: '/o.mp4' })`);
        await page.getByText('(file got larger — try lower quality)', { exact: true }).waitFor();
        expect(await style('.larger', ['color', 'font-weight', 'margin-left'])).toEqual({
            color: P.warning,
            'font-weight': '500',
            'margin-left': '8px',
        });
    });

    test('error: the error box after a failed job', async () => {
        await toError();
        await screenshot('error');
        expect(
            await style('[role=alert]', ['background-color', 'border-top-color', 'border-top-width', 'border-top-left-radius', 'padding-top', 'color', 'font-size']),
        ).toEqual({
            'background-color': P.errorBackground,
            'border-top-color': P.errorBorder,
            'border-top-width': '1px',
            'border-top-left-radius': '12px',
            'padding-top': '16px',
            color: P.errorText,
            'font-size': '14px',
        });
        expect(await page.getByRole('button', { name: 'Compress Video' }).isVisible()).toBe(true);
    });
});

describe('facts grid', () => {
    test.each([
        [480, 2],
        [639, 2],
        [640, 4],
        [900, 4],
    ])('at %d px wide it has %d columns', async (width, columns) => {
        await page.setViewportSize({ width, height: 700 });
        await toReady();
        const template = (await style('.facts', ['grid-template-columns']))['grid-template-columns'];
        expect(template.split(' ')).toHaveLength(columns);
        const tops = await page.locator('.facts > div').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().top));
        expect(new Set(tops).size).toBe(4 / columns);
        if (width === 480) await screenshot('ready-480');
    });

    test('a long file name is cut with an ellipsis and keeps "Change file" whole', async () => {
        await page.setViewportSize({ width: 480, height: 700 });
        const long = 'a-very-long-file-name-from-a-camera-that-never-ends-'.repeat(3) + '.mp4';
        await toReady({ ...HOLIDAY, file_name: long });
        const [name, change] = await Promise.all([
            page.$eval('.file-name', (e) => ({ client: e.clientWidth, scroll: e.scrollWidth, title: e.getAttribute('title') })),
            page.$eval('.change-file', (e) => ({ client: e.clientWidth, scroll: e.scrollWidth })),
        ]);
        expect(name.scroll).toBeGreaterThan(name.client);
        expect(name.title).toBe(long);
        expect(change.scroll).toBe(change.client);
    });
});

describe('menu-open from the backend', () => {
    test('runs the file choice through the real bridge', async () => {
        await toReady();
        await fake(`__fake.auto['dialog.open'] = '/v/second.mkv'`);
        await fake(`__fake.emit('menu-open')`);
        await poll(() => fake<string[]>('__fake.pendingCommands()')).toEqual(['probe_video']);
        const calls = await fake<{ cmd: string; args: unknown }[]>('__fake.calls');
        expect(calls.filter((c) => c.cmd === 'dialog.open')).toHaveLength(2);
        expect(calls.filter((c) => c.cmd === 'event.listen')).toEqual([
            { cmd: 'event.listen', args: { event: 'menu-open' } },
            { cmd: 'event.listen', args: { event: 'file-drop' } },
            { cmd: 'event.listen', args: { event: 'menu-reset-settings' } },
        ]);
        expect(calls.filter((c) => c.cmd === 'write_log').map((c) => (c.args as { message: string }).message).at(-1)).toBe(
            '[file-selected] /v/second.mkv',
        );
    });
});

describe('time left, show in folder, drops', () => {
    test('time left stands beside the speed once the first seconds are over', async () => {
        await page.clock.setFixedTime(new Date(1_000_000));
        await toCompressing(0.1);
        expect(await page.locator('.time-left').count()).toBe(0);
        await page.clock.setFixedTime(new Date(1_005_000));
        await fake(`__fake.send({ status: 'compressing', progress: 0.2, speed: '2x', out_time_secs: 25.4 })`);
        // 100 s to go at 2.09x (the average of 2.13x and 2x).
        await page.getByText('about 0:48 left').waitFor();
        await screenshot('compressing-time-left');
        expect(await style('.time-left', ['color', 'font-size'])).toEqual({ color: P.mutedText, 'font-size': '14px' });
        // Speed and time left share the row's right end; the status keeps the left.
        const [status, speed, left, row] = await Promise.all(
            ['.progress-status', '.progress-speed', '.time-left', '.progress-row'].map((s) =>
                page.$eval(s, (e) => e.getBoundingClientRect().toJSON() as DOMRect),
            ),
        );
        expect(status.left).toBe(row.left);
        expect(left.right).toBeCloseTo(row.right, 0);
        expect(left.left - speed.right).toBeCloseTo(8, 0);
    });

    test('Show in folder in the completion box asks for the finished file', async () => {
        await toDone();
        await screenshot('done-show-in-folder');
        expect(await style('.show-folder', ['color', 'font-size', 'font-weight'])).toEqual({
            color: P.successText,
            'font-size': '14px',
            'font-weight': '500',
        });
        // Reached by Tab after the buttons, as the page orders it, yet drawn above them.
        const [box, buttons] = await Promise.all(
            ['.success-box', '.buttons'].map((s) => page.$eval(s, (e) => e.getBoundingClientRect().toJSON() as DOMRect)),
        );
        expect(box.bottom).toBeLessThan(buttons.top);
        const order = await page.$$eval('button', (all) => all.map((b) => b.textContent));
        expect(order).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);
        await page.getByRole('button', { name: 'Show in folder' }).click();
        await poll(() => fake<string[]>('__fake.pendingCommands()')).toContain('show_in_folder');
        const calls = await fake<{ cmd: string; args: unknown }[]>('__fake.calls');
        expect(calls.at(-1)).toEqual({ cmd: 'show_in_folder', args: { path: '/home/sam/Videos/holiday_compressed.mp4' } });
    });

    test('a dropped file runs the file choice; a refused one shows a short error', async () => {
        await toReady();
        await fake(`__fake.emit('file-drop', { count: 2, path: null, folder: false })`);
        await page.getByRole('alert').waitFor();
        expect(await page.getByRole('alert').textContent()).toBe('Drop one video file: MP4, MKV, MOV, AVI, WebM, and more');
        await screenshot('drop-refused');
        // The error box stands between the settings and the buttons, as ever.
        const [settings, alert, buttons] = await Promise.all(
            ['.settings-card', '[role=alert]', '.buttons'].map((s) =>
                page.$eval(s, (e) => e.getBoundingClientRect().toJSON() as DOMRect),
            ),
        );
        expect(settings.bottom).toBeLessThan(alert.top);
        expect(alert.bottom).toBeLessThan(buttons.top);
        await fake(`__fake.emit('file-drop', { count: 1, path: '/v/日本 CLIP.MOV', folder: false })`);
        await poll(() => fake<string[]>('__fake.pendingCommands()')).toEqual(['probe_video']);
        const calls = await fake<{ cmd: string; args: unknown }[]>('__fake.calls');
        expect(calls.filter((c) => c.cmd === 'dialog.open')).toHaveLength(1);
        expect(calls.filter((c) => c.cmd === 'write_log').map((c) => (c.args as { message: string }).message).at(-1)).toBe(
            '[file-selected] /v/日本 CLIP.MOV',
        );
    });
});

describe('a queue of a thousand files', () => {
    // Where a row's name stands against the list's box, and the list's scroll figures.
    const list = () => page.getByRole('list', { name: 'Files' });
    const inView = (name: string) =>
        page.evaluate((name) => {
            const box = document.querySelector('.queue')!.getBoundingClientRect();
            const row = [...document.querySelectorAll('.row-name')].find((e) => e.textContent === name);
            const r = row?.getBoundingClientRect();
            return !!r && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
        }, name);
    const scroll = () =>
        page.$eval('.queue', (e) => ({
            top: e.scrollTop,
            height: e.scrollHeight,
            view: e.clientHeight,
            row: e.querySelector('.queue-row')!.getBoundingClientRect().height,
            drawn: e.querySelectorAll('.queue-row').length,
        }));

    test('draws a few rows, scrolls by keyboard as a native list, and ends with the last row in view', async () => {
        await walk().toLongQueue();
        const start = await scroll();
        // Every row as tall as the tallest, the list's scroll as long as all of them.
        expect(Math.abs(start.height - 1000 * start.row)).toBeLessThan(1);
        expect(start.drawn).toBeLessThan(40);
        await list().focus();
        await page.keyboard.press('PageDown');
        await poll(async () => (await scroll()).top).toBeGreaterThan(start.view / 2);
        await page.keyboard.press('End');
        await poll(() => inView('clip 1000.mp4')).toBe(true);
        const end = await scroll();
        expect(end.top).toBeCloseTo(end.height - end.view, 0);
        expect(end.drawn).toBeLessThan(40);
        expect(await page.locator('.queue-row').last().getAttribute('aria-posinset')).toBe('1000');
        await screenshot('queue-1000-end');
        // Tab goes on to a drawn row's Remove, which the browser brings into view.
        await page.keyboard.press('Tab');
        const focused = await page.evaluate(() => document.activeElement!.getAttribute('aria-label'));
        expect(focused).toMatch(/^Remove clip \d{4}\.mp4$/);
        await poll(() => inView(focused!.replace('Remove ', ''))).toBe(true);
        await list().focus();
        await page.keyboard.press('Home');
        await poll(() => inView('clip 0001.mp4')).toBe(true);
    });

    test('the browser exposes a list of items that each know their place among the thousand', async () => {
        await walk().toLongQueueEnd();
        const cdp = await page.context().newCDPSession(page);
        const { root } = await cdp.send('DOM.getDocument');
        const named = await cdp.send('Accessibility.queryAXTree', { nodeId: root.nodeId, accessibleName: 'Files' });
        expect(named.nodes.map((n) => n.role?.value)).toEqual(['list']);
        const items = await cdp.send('Accessibility.queryAXTree', { nodeId: root.nodeId, role: 'listitem' });
        expect(items.nodes.length).toBeGreaterThan(0);
        expect(items.nodes.length).toBeLessThan(40);
        await cdp.detach();
        const places = await page.$$eval('.queue-row', (rows) =>
            rows.map((r) => [r.getAttribute('role'), r.getAttribute('aria-posinset'), r.getAttribute('aria-setsize')]),
        );
        expect(places.at(-1)).toEqual(['listitem', '1000', '1000']);
        expect(new Set(places.map(([, , size]) => size))).toEqual(new Set(['1000']));
    });
});
