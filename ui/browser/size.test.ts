// Compressing to a target size, in the built page in a real browser under the shell's policy:
// the choice above the slider, the presets and the typed size, the notice that holds a pointless
// job back, the pass the progress panel names, and the result shown as usual.
import { mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { serve } from './server';
import { HOLIDAY, launch, shots } from './states';

const here = dirname(fileURLToPath(import.meta.url));
const MB = 1048576;
// Palette colours as Chromium reports them.
const PRIMARY = 'oklch(0.511 0.262 276.966)';
const WARNING = 'oklch(0.666 0.179 58.318)';
const FRAME_GREY = 'oklch(0.872 0.01 258.338)';

let browser: Browser;
let server: Server;
let origin: string;
let page: Page;
const problems: string[] = [];

beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    ({ server, origin } = await serve(join(here, '..', 'dist')));
    browser = await launch();
    page = await browser.newPage();
    page.on('console', (m) => (m.type() === 'error' || m.type() === 'warning') && problems.push(m.text()));
    page.on('pageerror', (error) => problems.push(error.message));
    await page.addInitScript({ path: join(here, 'fake-bridge.js') });
});

afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => server?.close(resolve));
});

const fake = <T>(fn: string): Promise<T> => page.evaluate(fn) as Promise<T>;
const poll = <T>(fn: () => Promise<T>) => expect.poll(fn, { timeout: 20_000, interval: 50 });
const shot = (name: string) => page.screenshot({ path: join(shots, `${name}.png`), animations: 'disabled' });
const css = (selector: string, name: string) =>
    page.$eval(selector, (e, n) => getComputedStyle(e).getPropertyValue(n), name);
const status = () => page.$eval('.progress-status', (e) => e.textContent);

async function toSizeChoice(width = 900) {
    await page.setViewportSize({ width, height: 800 });
    await page.goto(origin + '/');
    await fake(`__fake.auto['dialog.open'] = '/home/sam/Videos/holiday.mp4'`);
    await page.getByRole('button', { name: /Select a video file/ }).click();
    await poll(() => fake<string[]>('__fake.pendingCommands()')).toEqual(['probe_video']);
    await fake(`__fake.reply('probe_video', ${JSON.stringify(HOLIDAY)})`);
    await page.getByRole('radio', { name: 'Target size' }).click();
    await page.getByRole('textbox').waitFor();
}

test('the choice, the presets and the notice, and how they look', async () => {
    await toSizeChoice();
    expect(await page.getByRole('slider').count()).toBe(0);
    // The choice sits above where the slider was, the resolution list stays below.
    const [choice, picker, list] = await Promise.all(
        ['.modes', '.targets', '#resolution'].map((s) => page.$eval(s, (e) => e.getBoundingClientRect().top)),
    );
    expect(choice).toBeLessThan(picker);
    expect(picker).toBeLessThan(list);
    expect(await page.getByRole('textbox').inputValue()).toBe('25');
    expect(await page.getByRole('radio', { name: '25 MB' }).isChecked()).toBe(true);
    expect(await page.getByRole('radio', { name: 'Quality' }).isChecked()).toBe(false);
    expect(await css('.targets .on', 'background-color')).toBe(PRIMARY);
    expect(await css('.targets .on', 'color')).toBe('rgb(255, 255, 255)');
    expect(await css('.targets .chip:not(.on)', 'border-top-color')).toBe(FRAME_GREY);
    await shot('size-ready');

    await page.getByRole('radio', { name: '100 MB' }).click();
    await page.getByText('The video is already 50.0 MB: choose a smaller target').waitFor();
    expect(await css('.target-notice', 'color')).toBe(WARNING);
    const compress = page.getByRole('button', { name: 'Compress Video' });
    expect(await compress.isDisabled()).toBe(true);
    expect(await css('.btn.primary', 'opacity')).toBe('0.5');
    await shot('size-notice');

    await page.getByRole('textbox').fill('9.5');
    await poll(() => page.locator('.target-notice').count()).toBe(0);
    expect(await compress.isDisabled()).toBe(false);
    expect(await fake<string[]>('__fake.violations')).toEqual([]);
    expect(problems).toEqual([]);
});

test('the choice is one stop for Tab, and the arrow keys switch it', async () => {
    await toSizeChoice();
    await page.getByRole('radio', { name: 'Quality' }).check();
    await page.getByRole('slider').waitFor();
    await page.getByRole('button', { name: 'Change file' }).focus();
    const focused = () => page.evaluate(() => document.activeElement?.closest('label')?.textContent ?? document.activeElement?.id);
    const order: (string | undefined)[] = [];
    for (let i = 0; i < 4; ++i) {
        await page.keyboard.press('Tab');
        order.push(await focused());
    }
    expect(order).toEqual(['Quality', 'quality', 'resolution', '']);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Compress Video');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('ArrowRight');
    await page.getByRole('textbox').waitFor();
    expect(await page.getByRole('radio', { name: 'Target size' }).isChecked()).toBe(true);
    await shot('size-keyboard-focus');
});

test('the presets wrap at the narrowest window', async () => {
    await toSizeChoice(480);
    const right = await page.$eval('.targets', (e) => e.getBoundingClientRect().right);
    const furthest = await page.$$eval('.targets > *', (els) => Math.max(...els.map((e) => e.getBoundingClientRect().right)));
    expect(furthest).toBeLessThanOrEqual(right);
    await shot('size-ready-480');
});

test('a job names its pass and ends as any job does', async () => {
    await toSizeChoice();
    await page.getByRole('radio', { name: '10 MB' }).click();
    await fake(`__fake.auto['dialog.save'] = '/home/sam/Videos/holiday_compressed.mp4'`);
    await page.getByRole('button', { name: 'Compress Video' }).click();
    await page.getByRole('button', { name: 'Cancel' }).waitFor();
    const call = (await fake<{ cmd: string; args: Record<string, unknown> }[]>('__fake.calls')).find(
        (c) => c.cmd === 'compress_to_size',
    )!;
    expect(call.args.targetBytes).toBe(10 * MB);
    expect(call.args).not.toHaveProperty('quality');
    expect(await status()).toBe('Pass 1 of 2: analysing...');

    await fake(`__fake.send({ status: 'compressing', progress: 0.3, speed: '6.1x', pass: 1 })`);
    await page.getByText('30%', { exact: true }).waitFor();
    await shot('size-pass1');
    await fake(`__fake.send({ status: 'compressing', progress: 0.7, speed: '2.4x', pass: 2 })`);
    await page.getByText('70%', { exact: true }).waitFor();
    expect(await status()).toBe('Pass 2 of 2: compressing...');
    await shot('size-pass2');

    await fake(`__fake.auto['probe_video'] = { ...${JSON.stringify(HOLIDAY)}, file_size_bytes: ${9.7 * MB} }`);
    await fake(`__fake.send({ status: 'done', progress: 1, speed: '2.4x', out_time_secs: 125.4, output_path: '/home/sam/Videos/holiday_compressed.mp4' })`);
    await page.getByText('(81% smaller)', { exact: true }).waitFor();
    expect(await status()).toBe('Complete!');
    await shot('size-done');
    expect(await fake<string[]>('__fake.violations')).toEqual([]);
    expect(problems).toEqual([]);
});
