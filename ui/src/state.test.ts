import { describe, expect, test } from 'vitest';
import {
    crf,
    initialState,
    isCompressing,
    reducer,
    startingRecord,
    type Action,
    type State,
} from './state';
import { videoInfo } from './testing/fake-backend';
import qualityCrf from '../../tests/fixtures/quality_crf.json';

describe('crf', () => {
    // The backend's test reads the same table.
    test.each(qualityCrf.cases.map((c) => [c.quality, c.crf]))('quality %d → CRF %d', (quality, expected) => {
        expect(crf(quality)).toBe(expected);
    });
});

describe('reducer', () => {
    const run = (state: State, ...actions: Action[]) => actions.reduce(reducer, state);
    const facts = videoInfo();
    const ready = run(
        initialState,
        { type: 'file-chosen', path: '/v/a.mp4' },
        { type: 'probe-succeeded', path: '/v/a.mp4', facts },
    );
    const job = { id: 1, path: '/v/a.mp4', facts };
    const started: Action = { type: 'job-started', job };
    // The state with the running of its job, which it derives from its progress, written out.
    const seen = (state: State) => ({ ...state, compressing: isCompressing(state) });

    test('a file choice clears everything of the last file but keeps quality and a running job', () => {
        const busy: State = {
            ...ready,
            quality: 80,
            resolution: '720',
            progress: startingRecord,
            error: 'old',
            outputSize: 5,
        };
        expect(seen(reducer(busy, { type: 'file-chosen', path: '/v/b.mkv' }))).toEqual({
            ...initialState,
            selectedPath: '/v/b.mkv',
            loading: true,
            quality: 80,
            progress: startingRecord,
            compressing: true,
        });
    });

    test('a probe answer for a file no longer selected is ignored', () => {
        const second = reducer(ready, { type: 'file-chosen', path: '/v/b.mkv' });
        expect(reducer(second, { type: 'probe-succeeded', path: '/v/a.mp4', facts })).toBe(second);
        expect(reducer(second, { type: 'probe-failed', path: '/v/a.mp4', error: 'x' })).toBe(second);
    });

    test('a failed probe sets the prefixed error and stops loading', () => {
        const loading = reducer(initialState, { type: 'file-chosen', path: '/v/x' });
        const failed = reducer(loading, { type: 'probe-failed', path: '/v/x', error: 'Could not determine video duration' });
        expect(failed.error).toBe('Failed to read video: Could not determine video duration');
        expect(failed.loading).toBe(false);
        expect(failed.facts).toBeNull();
        expect(failed.selectedPath).toBe('/v/x');
    });

    test('starting a job clears the error and output size and shows the starting record', () => {
        const state = reducer({ ...ready, error: 'e', outputSize: 9 }, started);
        expect(seen(state)).toMatchObject({ compressing: true, error: null, outputSize: null, progress: startingRecord, job });
    });

    const message = (status: 'compressing' | 'done' | 'error', extra = {}) => ({
        type: 'job-message' as const,
        jobId: 1,
        message: { status, progress: 0.5, speed: '1x', out_time_secs: 3, error: null, output_path: null, ...extra },
    });
    test.each([
        ['compressing', {}, { compressing: true, error: null }],
        ['done', { output_path: '/o.mp4' }, { compressing: false, error: null }],
        ['error', { error: 'boom' }, { compressing: false, error: 'boom' }],
    ] as const)('a %s message replaces the progress', (status, extra, expected) => {
        const running = reducer(ready, started);
        const next = reducer(running, message(status, extra));
        expect(next.progress).toEqual(message(status, extra).message);
        expect(seen(next)).toMatchObject(expected);
    });

    test('an error message brings its detail; the next job or file clears it', () => {
        const failed = reducer(reducer(ready, started), message('error', { error: 'ffmpeg exited with code 1', error_detail: 'No space left on device' }));
        expect(failed).toMatchObject({ error: 'ffmpeg exited with code 1', errorDetail: 'No space left on device' });
        expect(reducer(failed, { type: 'job-started', job: { ...job, id: 2 } }).errorDetail).toBeNull();
        expect(reducer(failed, { type: 'file-chosen', path: '/v/b.mkv' }).errorDetail).toBeNull();
        expect(reducer(reducer(ready, started), message('error', { error: 'x' })).errorDetail).toBeNull();
    });

    test('a message or output size of a job the screen moved on from changes nothing', () => {
        const second = reducer(reducer(ready, started), { type: 'job-started', job: { ...job, id: 2 } });
        expect(reducer(second, message('error', { error: 'late' }))).toBe(second);
        expect(reducer(second, { type: 'output-size', jobId: 1, bytes: 5, durationSecs: 1 })).toBe(second);
        expect(reducer(second, { type: 'output-size', jobId: 2, bytes: 5, durationSecs: 1 })).toMatchObject({
            outputSize: 5,
            outputDuration: 1,
        });
    });

    test('a file chosen during a job keeps the job and its input', () => {
        const moved = reducer(reducer(ready, started), { type: 'file-chosen', path: '/v/b.mkv' });
        expect(seen(moved)).toMatchObject({ compressing: true, job, selectedPath: '/v/b.mkv', facts: null });
    });

    test('a failed compress call prefixes its text and ends the job', () => {
        const running = reducer(ready, started);
        expect(seen(reducer(running, { type: 'job-invoke-failed', error: 'Failed to spawn ffmpeg: nope' }))).toMatchObject({
            compressing: false,
            error: 'Compression failed: Failed to spawn ffmpeg: nope',
        });
    });

    test('cancel keeps the error text and the output size', () => {
        const running = { ...reducer(ready, started), error: 'e', outputSize: 7 };
        expect(seen(reducer(running, { type: 'job-cancelled' }))).toMatchObject({
            compressing: false,
            progress: null,
            error: 'e',
            outputSize: 7,
        });
    });

    test('start-over resets quality and resolution too', () => {
        const used: State = { ...ready, quality: 30, resolution: '480', error: 'e', outputSize: 3, progress: startingRecord };
        expect(reducer(used, { type: 'start-over' })).toEqual(initialState);
    });
});
