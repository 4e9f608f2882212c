// Every state of the built page checked by axe-core against the WCAG 2.1 A and AA rules, in the
// light theme, the dark one and with more contrast; and every state at 200 % zoom of a 1024×768
// window, where nothing may be cut off or scroll sideways. Screenshots of each land in
// test-results/ to be looked at.
import AxeBuilder from '@axe-core/playwright';
import { mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { serve } from './server';
import { fakePage, launch, shots, walks } from './states';

const here = dirname(fileURLToPath(import.meta.url));

let browser: Browser;
let server: Server;
let origin: string;

beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    ({ server, origin } = await serve(join(here, '..', 'dist')));
    browser = await launch();
});

afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => server?.close(resolve));
});

type Walks = ReturnType<typeof walks>;
const STATES: [string, (w: Walks) => Promise<void>][] = [
    ['empty', (w) => w.open()],
    ['ready', (w) => w.toReady()],
    ['target size', (w) => w.toTargetSize()],
    ['compressing', (w) => w.toCompressing(0.45)],
    ['done', (w) => w.toDone()],
    ['error', (w) => w.toError()],
    ['queue waiting', (w) => w.toQueue()],
    ['queue compressing', (w) => w.toQueueRunning()],
    ['queue summary', (w) => w.toQueueSummary()],
    ['queue of 1000 at its end', (w) => w.toLongQueueEnd()],
    ['estimate', (w) => w.toEstimate()],
    ['same look', (w) => w.toSameLook()],
    ['look search', (w) => w.toSearching()],
    ['look done', (w) => w.toLookDone()],
    ['compare', (w) => w.toCompare()],
];

// The light palette stays as the product has always looked: its faint text and its warning fall
// short of 4.5:1 on white. Those two colours, and only they, may fail the contrast rule there.
const LIGHT_SHORTFALLS = ['oklch(0.707 0.022 261.325)', 'oklch(0.666 0.179 58.318)'];

interface Finding {
    rule: string;
    target: string;
    color: string;
}

async function findings(page: Page): Promise<Finding[]> {
    const { violations } = await new AxeBuilder({ page }).withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']).analyze();
    const found: Finding[] = [];
    for (const violation of violations) {
        for (const node of violation.nodes) {
            const target = node.target.join(' ');
            const color = await page.$eval(String(node.target[0]), (e) => getComputedStyle(e).color);
            found.push({ rule: violation.id, target, color });
        }
    }
    return found;
}

describe.each([
    ['light', 'light', 'no-preference'],
    ['dark', 'dark', 'no-preference'],
    ['light, more contrast', 'light', 'more'],
    ['dark, more contrast', 'dark', 'more'],
] as const)('axe in the %s theme', (theme, colorScheme, contrast) => {
    let page: Page;
    beforeAll(async () => {
        page = await fakePage(browser, { viewport: { width: 900, height: 800 } });
        await page.emulateMedia({ colorScheme, contrast });
    });
    afterAll(() => page?.context().close());

    test.each(STATES)('%s: no violation', async (state, walk) => {
        await walk(walks(page, origin));
        const found = await findings(page);
        const allowed = (f: Finding) =>
            theme === 'light' && f.rule === 'color-contrast' && LIGHT_SHORTFALLS.includes(f.color);
        expect(found.filter((f) => !allowed(f))).toEqual([]);
        if (contrast === 'no-preference') {
            await page.screenshot({ path: join(shots, `${colorScheme}-${state.replace(' ', '-')}.png`), animations: 'disabled' });
        }
    });
});

test('the light exceptions are real: axe does see the faint text and the warning there', async () => {
    const page = await fakePage(browser, { viewport: { width: 900, height: 800 } });
    await walks(page, origin).toTargetSize();
    await page.getByRole('radio', { name: '100 MB' }).click();
    await page.getByText('The video is already 50.0 MB: choose a smaller target').waitFor();
    const seen = new Set((await findings(page)).filter((f) => f.rule === 'color-contrast').map((f) => f.color));
    await page.context().close();
    expect([...seen].sort()).toEqual([...LIGHT_SHORTFALLS].sort());
});

// What each desktop preference changes, read from the computed styles: the dark palette, the
// stronger texts and borders, no bar animation, and a focus ring wherever the keyboard goes.
describe('desktop preferences', () => {
    const LABEL = 'oklch(0.373 0.034 259.733)';
    const STATUS = 'oklch(0.446 0.03 256.802)';
    test.each([
        ['light', { colorScheme: 'light' }, '.page', 'background-color', 'oklch(0.985 0.002 247.839)'],
        ['dark', { colorScheme: 'dark' }, '.page', 'background-color', 'oklch(0.17 0.012 247.839)'],
        ['dark', { colorScheme: 'dark' }, '.fact-value', 'color', 'rgb(228, 232, 239)'],
        ['more contrast', { contrast: 'more' }, '.fact-label', 'color', STATUS],
        ['more contrast', { contrast: 'more' }, '.card', 'border-top-color', LABEL],
        ['no preference', {}, '.fill', 'transition-property', 'width'],
        ['reduced motion', { reducedMotion: 'reduce' }, '.fill', 'transition-property', 'none'],
    ] as const)('%s (%j): %s %s is %s', async (_, media, selector, property, expected) => {
        const page = await fakePage(browser, { viewport: { width: 900, height: 800 } });
        await page.emulateMedia(media);
        await walks(page, origin).toCompressing(0.5);
        const value = await page.$eval(selector, (e, p) => getComputedStyle(e).getPropertyValue(p), property);
        await page.context().close();
        expect(value).toBe(expected);
    });

    test.each([
        ['light', 'oklch(0.511 0.262 276.966)'],
        ['dark', 'oklch(0.74 0.15 276.935)'],
    ] as const)('%s: the keyboard focus has a 2 px ring in %s', async (colorScheme, ring) => {
        const page = await fakePage(browser, { viewport: { width: 900, height: 800 } });
        await page.emulateMedia({ colorScheme });
        await walks(page, origin).open();
        await page.keyboard.press('Tab');
        const outline = await page.evaluate(() => {
            const s = getComputedStyle(document.activeElement!);
            return [document.activeElement!.className, s.outlineStyle, s.outlineWidth, s.outlineColor];
        });
        await page.screenshot({ path: join(shots, `${colorScheme}-focus-ring.png`) });
        await page.context().close();
        expect(outline).toEqual(['picker', 'solid', '2px', ring]);
    });
});

// 200 % of a 1024×768 window is a 512×384 layout drawn at twice the scale, as the web view zooms.
describe('at 200 % zoom of a 1024×768 window', () => {
    let page: Page;
    beforeAll(async () => {
        page = await fakePage(browser, { viewport: { width: 512, height: 384 }, deviceScaleFactor: 2 });
    });
    afterAll(() => page?.context().close());

    test.each(STATES)('%s: nothing cut off, no sideways scrolling', async (state, walk) => {
        await walk(walks(page, origin));
        const layout = await page.evaluate(() => {
            const root = document.documentElement;
            // An element that hides part of its content; the file name alone may (it ends in an
            // ellipsis and carries its whole text as its title and its heading's name).
            const clipped = [...document.querySelectorAll<HTMLElement>('body *')]
                .filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible')
                .filter((e) => !e.matches('.file-name, .spoken, .track'))
                .map((e) => e.className || e.tagName);
            const outside = [...document.querySelectorAll<HTMLElement>('body *')]
                .filter((e) => !e.matches('.spoken, .spoken *, input[type=radio]'))
                .filter((e) => {
                    const r = e.getBoundingClientRect();
                    return r.width > 0 && (r.left < 0 || r.right > innerWidth + 0.5);
                })
                .map((e) => e.className || e.tagName);
            return { scrolls: root.scrollWidth > root.clientWidth, clipped, outside };
        });
        expect(layout).toEqual({ scrolls: false, clipped: [], outside: [] });
        await page.screenshot({ path: join(shots, `zoom-200-${state.replace(' ', '-')}.png`), fullPage: true, animations: 'disabled' });
    });
});
