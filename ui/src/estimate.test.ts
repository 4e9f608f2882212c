import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ESTIMATE_DELAY_MS, watchEstimate } from './estimate';
import type { Action } from './state';
import { createStore } from './store';
import { FakeBackend, queueRow, queueStatus, videoInfo } from './testing/fake-backend';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const PATH = '/videos/holiday.mp4';

function watched() {
    const store = createStore();
    const backend = new FakeBackend();
    const stop = watchEstimate({ store, backend });
    const dispatch = (...actions: Action[]) => actions.forEach((a) => store.dispatch(a));
    dispatch({ type: 'file-chosen', path: PATH }, { type: 'probe-succeeded', path: PATH, facts: videoInfo() });
    const asked = () => backend.sampled.filter((c) => c.cmd === 'estimate_size');
    const wait = (ms: number) => vi.advanceTimersByTimeAsync(ms);
    return { store, backend, stop, dispatch, asked, wait };
}

describe('the size before compressing', () => {
    test('asks once the settings rest, with the job\'s own settings, and shows the answer', async () => {
        const t = watched();
        expect(t.store.get().estimate).toBe('estimating');
        await t.wait(ESTIMATE_DELAY_MS - 1);
        expect(t.asked()).toHaveLength(0);
        await t.wait(1);
        expect(t.asked().map((c) => c.args)).toEqual([
            { inputPath: PATH, quality: 65, resolution: 'original', preset: 'veryfast', durationSecs: 125.4 },
        ]);
        t.backend.takeSample('estimate_size').resolve({ bytes: 13002342 });
        await t.wait(0);
        expect(t.store.get().estimate).toBe(13002342);

        // A slider dragged through three values and a new resolution: one question, the last.
        for (const quality of [70, 75, 80]) {
            t.dispatch({ type: 'quality-changed', quality });
            await t.wait(ESTIMATE_DELAY_MS / 2);
        }
        t.dispatch({ type: 'resolution-changed', resolution: '720' });
        expect(t.store.get().estimate).toBe('estimating');
        await t.wait(ESTIMATE_DELAY_MS);
        expect(t.asked().slice(1).map((c) => c.args)).toEqual([
            { inputPath: PATH, quality: 80, resolution: '720', preset: 'veryfast', durationSecs: 125.4 },
        ]);
        t.stop();
    });

    test('a replaced estimate\'s answer or error is ignored; a current error shows nothing', async () => {
        const t = watched();
        await t.wait(ESTIMATE_DELAY_MS);
        const older = t.backend.takeSample('estimate_size');
        t.dispatch({ type: 'quality-changed', quality: 40 });
        await t.wait(ESTIMATE_DELAY_MS);
        const newer = t.backend.takeSample('estimate_size');
        older.reject('Estimate replaced by a newer one');
        await t.wait(0);
        expect(t.store.get().estimate).toBe('estimating');
        older.resolve({ bytes: 1 });
        newer.resolve({ bytes: 5000000 });
        await t.wait(0);
        expect(t.store.get().estimate).toBe(5000000);

        t.dispatch({ type: 'quality-changed', quality: 45 });
        await t.wait(ESTIMATE_DELAY_MS);
        t.backend.takeSample('estimate_size').reject('Failed to spawn ffmpeg: No such file or directory');
        await t.wait(0);
        expect(t.store.get().estimate).toBeNull();
        t.stop();
    });

    // Each case leaves the file on screen but wants no estimate.
    const job = { id: 1, path: PATH, facts: videoInfo() };
    test.each<[string, Action[]]>([
        ['aimed at a size', [{ type: 'mode-changed', mode: 'size' }]],
        ['aimed at a look', [{ type: 'mode-changed', mode: 'look' }]],
        ['while a job runs', [{ type: 'job-started', job }]],
        [
            'once the job is done',
            [
                { type: 'job-started', job },
                { type: 'job-message', jobId: 1, message: { status: 'done', progress: 1, speed: '', out_time_secs: 1, error: null, output_path: '/o.mp4' } },
            ],
        ],
        ['in the queue', [{ type: 'queue-message', message: { kind: 'snapshot', rows: [queueRow(1)], status: queueStatus() } }]],
    ])('none %s, and one asked before is let go', async (_, actions) => {
        const t = watched();
        await t.wait(ESTIMATE_DELAY_MS);
        const asked = t.backend.takeSample('estimate_size');
        t.dispatch(...actions);
        expect(t.store.get().estimate).toBeNull();
        asked.reject('Estimate stopped: a compression started');
        asked.resolve({ bytes: 1 });
        await t.wait(ESTIMATE_DELAY_MS * 3);
        expect(t.store.get().estimate).toBeNull();
        expect(t.asked()).toHaveLength(1);
        t.stop();
    });

    test('stopped, it asks nothing more', async () => {
        const t = watched();
        t.stop();
        await t.wait(ESTIMATE_DELAY_MS * 2);
        expect(t.asked()).toHaveLength(0);
    });
});
