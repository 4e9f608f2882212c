// The queue's list at a thousand rows: which rows are drawn for a scroll position, and what the
// drawn ones tell a screen reader. happy-dom lays nothing out, so the list's box is given here.
import { cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test } from 'vitest';
import { ALL_ROWS, rowText, rowWindow } from './queue-view';
import { queueRow, queueStatus } from './testing/fake-backend';
import { settle, setupScreen, type Screen } from './testing/screen';

afterEach(cleanup);

describe('rowWindow', () => {
    // top, height, row, count, overscan → [first, end)
    test.each([
        ['no rows', [0, 300, 100, 0, 2], [0, 0]],
        ['fewer rows than the list holds', [0, 300, 100, 2, 2], [0, 2]],
        ['at the top', [0, 300, 100, 1000, 2], [0, 5]],
        ['in the middle', [50_000, 300, 100, 1000, 2], [498, 505]],
        ['between two rows', [50_050, 300, 100, 1000, 2], [498, 506]],
        ['scrolled to the end', [99_700, 300, 100, 1000, 2], [995, 1000]],
        ['past the end, rows removed', [99_700, 300, 100, 500, 2], [495, 500]],
        ['the list made taller', [50_000, 600, 100, 1000, 2], [498, 508]],
        ['a row height in fractions of a px (zoom, font)', [48_750, 390, 97.5, 1002, 8], [492, 512]],
        ['the row height not yet known', [5_000, 300, Infinity, 1000, 8], [0, 8]],
    ] as const)('%s', (_, [top, height, row, count, overscan], expected) => {
        expect(rowWindow(top, height, row, count, overscan)).toEqual(expected);
    });
});

describe('rowText of a done row', () => {
    const done = { state: 'done', output_path: '/out/clip1_compressed (2).mp4', output_size_bytes: 10485760 } as const;
    test.each([
        ['under the name chosen', queueRow(1, { ...done, name_taken: false }), 'Done: 10.0 MB (80% smaller)'],
        ['under a name another program left it', queueRow(1, { ...done, name_taken: true }),
            'Done: 10.0 MB (80% smaller), saved as clip1_compressed (2).mp4'],
    ])('%s', (_, row, text) => {
        expect(rowText(row)).toBe(text);
    });
});

const ROW_PX = 97;
const rows = (count: number) =>
    Array.from({ length: count }, (_, i) => queueRow(i + 1, { file_name: `clip ${String(i + 1).padStart(4, '0')}.mp4` }));
const items = () => screen.queryAllByRole('listitem');
const places = () => items().map((li) => [li.getAttribute('aria-posinset'), li.getAttribute('aria-setsize')]);
const names = () => items().map((li) => li.querySelector('.row-name')!.textContent);

async function queueOf(count: number, t: Screen = setupScreen()) {
    t.backend.queueSend({ kind: 'snapshot', rows: rows(count), status: queueStatus() });
    await settle();
    return t;
}

// The list's box as a browser lays it out: 300 px tall, every row ROW_PX, the scroll held
// within the rows there are (as the heading counts them).
function layOut(list: HTMLElement) {
    const count = () => Number(screen.getByRole('heading', { name: / files$/ }).textContent!.split(' ')[0]);
    let top = 0;
    Object.defineProperties(list, {
        clientHeight: { get: () => 300 },
        scrollHeight: { get: () => count() * ROW_PX },
        scrollTop: { get: () => Math.max(0, Math.min(top, count() * ROW_PX - 300)), set: (to: number) => (top = to) },
    });
}

async function scrollTo(list: HTMLElement, top: number) {
    list.scrollTop = top;
    fireEvent.scroll(list);
    await settle();
}

describe('a long queue draws the rows near its view', () => {
    test(`up to ${ALL_ROWS} rows every row is drawn, as always, without a place of its own`, async () => {
        await queueOf(ALL_ROWS);
        const list = screen.getByRole('list', { name: 'Files' });
        expect(items()).toHaveLength(ALL_ROWS);
        expect(places().every(([at, of]) => at === null && of === null)).toBe(true);
        expect(list.className).toBe('queue');
        expect(list.getAttribute('style')).toBeNull();
    });

    test('a thousand rows: a few drawn, each with its place among all; the rest stand in as padding', async () => {
        await queueOf(1000);
        const list = screen.getByRole('list', { name: 'Files' });
        expect(screen.getByRole('heading', { name: '1000 files' })).toBeTruthy();
        // Before the list's box is known: the first rows.
        expect(places()).toEqual(Array.from({ length: 8 }, (_, i) => [String(i + 1), '1000']));
        expect(list.style.getPropertyValue('--after')).toBe('992');

        layOut(list);
        await scrollTo(list, 500 * ROW_PX);
        // Rows 501 to 504 are in view, 8 more on each side.
        expect(items().map((li) => li.getAttribute('aria-posinset'))).toEqual(
            Array.from({ length: 20 }, (_, i) => String(493 + i)),
        );
        expect(names()[8]).toBe('clip 0501.mp4');
        expect([list.style.getPropertyValue('--before'), list.style.getPropertyValue('--after')]).toEqual(['492', '488']);
        expect(screen.getAllByRole('button', { name: /^Remove clip/ })).toHaveLength(20);

        await scrollTo(list, 1000 * ROW_PX - 300);
        expect(names().at(-1)).toBe('clip 1000.mp4');
        expect(places().at(-1)).toEqual(['1000', '1000']);
        expect(list.style.getPropertyValue('--after')).toBe('0');
    });

    test('rows removed from a list scrolled to its end: its new last rows are drawn', async () => {
        const t = await queueOf(1000);
        const list = screen.getByRole('list', { name: 'Files' });
        layOut(list);
        await scrollTo(list, 1000 * ROW_PX - 300);
        expect(names().at(-1)).toBe('clip 1000.mp4');
        // No scroll event: the list reads its scroll again when it is drawn again.
        for (let id = 901; id <= 1000; id++) t.backend.queueSend({ kind: 'removed', id });
        await settle();
        expect(screen.getByRole('heading', { name: '900 files' })).toBeTruthy();
        expect(names().at(-1)).toBe('clip 0900.mp4');
        expect(places().at(-1)).toEqual(['900', '900']);
    });
});
