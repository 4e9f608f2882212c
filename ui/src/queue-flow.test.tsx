// The queue through the whole screen over the fake backend: several files in, settings, a run,
// its end. The backend's queue speaks through the watch channel the page opened at start.
import { cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test } from 'vitest';
import type { QueueRow, QueueStatus } from './backend';
import { BUSY } from './flows';
import { DROP_REFUSED } from './drop';
import { queueRow, queueStatus } from './testing/fake-backend';
import { buttons, compressingScreen, settle, setupScreen, type Screen } from './testing/screen';

afterEach(cleanup);

const text = () => document.body.textContent ?? '';
const rows = () => screen.queryAllByRole('listitem').map((li) => li.textContent);
const A = queueRow(1, { file_name: 'a.mp4', path: '/videos/a.mp4' });
const B = queueRow(2, { file_name: 'b.mkv', path: '/videos/b.mkv', state: 'probing', facts: null });

async function say(t: Screen, ...messages: Parameters<Screen['backend']['queueSend']>[0][]) {
    for (const message of messages) t.backend.queueSend(message);
    await settle();
}
const row = (r: QueueRow) => ({ kind: 'row' as const, row: r });
const status = (s: Partial<QueueStatus>) => ({ kind: 'status' as const, status: queueStatus(s) });

// Two files chosen in the Open dialog, added, and the backend's rows heard.
async function queueOfTwo(t = setupScreen()) {
    await say(t, { kind: 'snapshot', rows: [], status: queueStatus() });
    await t.click(/Select a video file/);
    expect(t.backend.peek('dialog.open')!.args).toEqual({ multiple: true });
    await t.answer('dialog.open', ['/videos/a.mp4', '/videos/b.mkv']);
    expect(t.backend.take('queue_add').args).toEqual({ paths: ['/videos/a.mp4', '/videos/b.mkv'] });
    await say(t, row(A), row(B));
    return t;
}

async function running(t?: Screen) {
    const s = await queueOfTwo(t);
    await s.click('Save to folder');
    await s.answer('dialog.folder', '/out');
    await s.answer('queue_start', null);
    await say(s, row({ ...B, state: 'waiting', facts: A.facts }), status({ state: 'running', file_index: 1, file_count: 2, total_secs: 250.8 }));
    return s;
}

describe('several files make a queue', () => {
    test('one row per file with its facts as the facts card shows them, its state, and one set of settings', async () => {
        await queueOfTwo();
        expect(rows()).toEqual(['a.mp4Remove50.0 MB · 2:05 · 1920×1080Waiting', 'b.mkvRemoveReading video info...']);
        expect(screen.getByRole('list', { name: 'Files' })).toBeTruthy();
        expect(text()).toContain('2 files');
        expect(text()).not.toContain('Select a video file');
        expect(buttons()).toEqual(['Add files', 'Remove', 'Remove', 'Save to folder']);
        expect(screen.getByRole('button', { name: 'Remove a.mp4' })).toBeTruthy();
        expect(screen.getByRole('slider', { name: 'Quality' })).toBeTruthy();
        expect([...(screen.getByRole('combobox') as HTMLSelectElement).options].map((o) => o.text)).toEqual([
            'Original',
            '1080p',
            '720p',
            '480p',
            '360p',
        ]);
    });

    test('one file chosen in the same dialog goes the single file\'s way', async () => {
        const t = setupScreen();
        await t.click(/Select a video file/);
        await t.answer('dialog.open', ['/videos/holiday.mp4']);
        expect(t.backend.log).toEqual(['[file-selected] /videos/holiday.mp4']);
        expect(t.backend.pendingCommands()).toEqual(['probe_video']);
    });

    test('more files for a waiting queue are added to it, one file too, from the menu', async () => {
        const t = await queueOfTwo();
        t.backend.emit('menu-open');
        await t.answer('dialog.open', ['/videos/c.mov']);
        expect(t.backend.take('queue_add').args).toEqual({ paths: ['/videos/c.mov'] });
        expect(t.backend.log).toEqual([]);
    });

    test('a waiting row is removed; the focus goes on to the next row', async () => {
        const t = await queueOfTwo();
        await say(t, row({ ...B, state: 'waiting', facts: A.facts }));
        await t.click('Remove a.mp4');
        expect(t.backend.take('queue_remove').args).toEqual({ id: 1 });
        expect(document.activeElement?.getAttribute('aria-label')).toBe('Remove b.mkv');
        await say(t, { kind: 'removed', id: 1 });
        expect(rows()).toEqual(['b.mkvRemove50.0 MB · 2:05 · 1920×1080Waiting']);
    });

    test('the last row removed: the file picker again, with the focus on it', async () => {
        const t = await queueOfTwo();
        await say(t, { kind: 'removed', id: 1 }, { kind: 'removed', id: 2 });
        expect(document.activeElement?.className).toBe('picker');
    });

    test('several files while one video is compressed wait for it', async () => {
        const t = await compressingScreen();
        t.backend.emit('menu-open');
        await t.answer('dialog.open', ['/videos/a.mp4', '/videos/b.mkv']);
        expect(screen.getByRole('alert').textContent).toBe(BUSY);
        expect(t.backend.commands()).not.toContain('queue_add');
    });
});

describe('a run', () => {
    test('Save to folder opens beside the first file; the run gets the folder and the settings', async () => {
        const t = await queueOfTwo();
        await t.click('Save to folder');
        expect(t.backend.take('dialog.folder').args).toEqual({ defaultPath: '/videos' });
        expect(t.backend.commands()).not.toContain('queue_start');
    });

    test.each([
        ['quality', () => {}, { mode: 'quality', quality: 65, targetBytes: 0 }],
        ['a target size for each file', () => {
            fireEvent.click(screen.getByRole('radio', { name: 'Target size' }));
            fireEvent.click(screen.getByRole('radio', { name: '25 MB' }));
        }, { mode: 'size', quality: 0, targetBytes: 26214400 }],
    ])('by %s', async (_, set, expected) => {
        const t = await queueOfTwo();
        set();
        await settle();
        await t.click('Save to folder');
        await t.answer('dialog.folder', '/out');
        expect(t.backend.take('queue_start').args).toEqual({
            outputFolder: '/out',
            resolution: 'original',
            preset: 'veryfast',
            ...expected,
        });
    });

    test('a refused start says why', async () => {
        const t = await queueOfTwo();
        await t.click('Save to folder');
        await t.answer('dialog.folder', '/out');
        await t.fail('queue_start', 'Cannot use the output folder: Permission denied');
        expect(screen.getByRole('alert').textContent).toBe('Cannot use the output folder: Permission denied');
    });

    test('while it runs: the overall bar, which file, its speed; the row\'s own bar; Cancel and Skip', async () => {
        const t = await running();
        expect(document.activeElement?.textContent).toBe('Cancel');
        expect(screen.getByRole('status').textContent).toBe('File 1 of 2');
        await say(
            t,
            row({ ...A, state: 'compressing', progress: 0.45, speed: '2.1x' }),
            status({ state: 'running', file_index: 1, file_count: 2, done_secs: 56.4, total_secs: 250.8, speed: '2.1x' }),
        );
        const overall = screen.getByRole('progressbar', { name: 'Queue progress' });
        expect(overall.getAttribute('aria-valuenow')).toBe('22');
        expect(overall.getAttribute('aria-valuetext')).toBe('File 1 of 2, 22 percent');
        expect(screen.getByRole('progressbar', { name: 'a.mp4 progress' }).getAttribute('aria-valuenow')).toBe('45');
        expect(rows()[0]).toContain('Compressing 45%');
        expect(text()).toContain('2.1x');
        // A file still waiting may go during the run.
        expect(buttons()).toEqual(['Remove', 'Cancel', 'Skip']);
        expect(screen.getByRole('button', { name: 'Remove b.mkv' })).toBeTruthy();
        expect((screen.getByRole('slider') as HTMLInputElement).disabled).toBe(true);
        await t.click('Skip');
        expect(t.backend.take('queue_skip').args).toEqual({});
        await t.click('Cancel');
        await t.fail('queue_cancel', 'The queue is not running');
        expect(screen.queryByRole('alert')).toBeNull();
    });

    test('a page loaded while a run goes on shows the settings the run uses', async () => {
        const t = setupScreen();
        const settings = { outputFolder: '/out', mode: 'quality' as const, quality: 85, targetBytes: 0, resolution: '720', preset: 'veryfast' };
        await say(t, {
            kind: 'snapshot',
            rows: [{ ...A, state: 'compressing', progress: 0.2 }, { ...B, state: 'waiting', facts: A.facts }],
            status: queueStatus({ state: 'running', file_index: 1, file_count: 2, total_secs: 250.8, settings }),
        });
        const slider = screen.getByRole('slider', { name: 'Quality' }) as HTMLInputElement;
        expect([slider.value, slider.disabled]).toEqual(['85', true]);
        expect((screen.getByRole('combobox') as HTMLSelectElement).value).toBe('720');
        expect(buttons()).toEqual(['Remove', 'Cancel', 'Skip']);
    });

    test('a drop while it runs is ignored', async () => {
        const t = await running();
        const calls = t.backend.calls.length;
        t.backend.emit('file-drop', { count: 1, path: '/v/more', folder: true, paths: ['/v/more'] });
        await settle();
        expect(t.backend.calls.length).toBe(calls);
    });

    test('the end: the summary, each row\'s result, Show in folder and New files', async () => {
        const t = await running();
        const summary = { done: 1, failed: 1, skipped: 0, cancelled: 0, input_bytes: 52428800, output_bytes: 10485760 };
        await say(
            t,
            row({ ...A, state: 'done', progress: 1, output_path: '/out/a_compressed.mp4', output_size_bytes: 10485760 }),
            row({ ...B, state: 'failed', facts: null, error: 'Could not determine video duration' }),
            status({ state: 'finished', file_count: 2, summary }),
        );
        const said = '1 done, 1 failed — 50.0 MB → 10.0 MB (80% smaller)';
        expect(screen.getByRole('status').textContent).toBe(said);
        expect(text()).toContain(said);
        expect(rows()).toEqual([
            'a.mp450.0 MB · 2:05 · 1920×1080Done: 10.0 MB (80% smaller)',
            'b.mkvFailed: Could not determine video duration',
        ]);
        expect(document.activeElement?.textContent).toBe('Show in folder');
        expect(buttons()).toEqual(['Show in folder', 'New files']);
        expect(screen.queryByRole('slider')).toBeNull();
        await t.click('Show in folder');
        await t.fail('queue_show_in_folder', 'Showing files is not available');
        expect(screen.getByRole('alert').textContent).toBe('Showing files is not available');
        await t.click('New files');
        await t.answer('queue_clear', null);
        await say(t, { kind: 'snapshot', rows: [], status: queueStatus() });
        expect(screen.getByRole('button', { name: /Select a video file/ })).toBeTruthy();
    });

    test('one file chosen after the end starts over with that file alone', async () => {
        const t = await running();
        await say(t, status({ state: 'finished', summary: { done: 2, failed: 0, skipped: 0, cancelled: 0, input_bytes: 2, output_bytes: 1 } }));
        t.backend.emit('menu-open');
        await t.answer('dialog.open', ['/videos/holiday.mp4']);
        await t.answer('queue_clear', null);
        expect(t.backend.pendingCommands()).toEqual(['probe_video']);
    });
});

describe('drops', () => {
    const drop = (paths: string[], folder = false) => ({ count: paths.length, path: paths.length === 1 ? paths[0] : null, folder, paths });
    test.each([
        ['a folder', drop(['/v/holiday'], true), ['/v/holiday']],
        ['several videos, a text file left out', drop(['/v/a.mp4', '/v/notes.txt', '/v/B.MOV']), ['/v/a.mp4', '/v/B.MOV']],
        ['a video and what may be a folder', drop(['/v/a.mp4', '/v/more']), ['/v/a.mp4', '/v/more']],
    ])('%s fills the queue', async (_, dropped, paths) => {
        const t = setupScreen();
        t.backend.emit('file-drop', dropped);
        await settle();
        expect(t.backend.take('queue_add').args).toEqual({ paths });
    });

    test.each([
        ['one video among other things', drop(['/v/a.mp4', '/v/notes.txt'])],
        ['nothing that is a video', drop(['/v/a.txt', '/v/b.pdf'])],
    ])('%s is refused as ever', async (_, dropped) => {
        const t = setupScreen();
        t.backend.emit('file-drop', dropped);
        await settle();
        expect(screen.getByRole('alert').textContent).toBe(DROP_REFUSED);
        expect(t.backend.pendingCommands()).toEqual([]);
    });

    test('a folder without videos is refused once the queue took nothing', async () => {
        const t = setupScreen();
        t.backend.emit('file-drop', drop(['/v/empty'], true));
        await settle();
        await t.answer('queue_add', 0);
        expect(screen.getByRole('alert').textContent).toBe(DROP_REFUSED);
    });
});
