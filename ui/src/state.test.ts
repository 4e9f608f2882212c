import { describe, expect, test } from 'vitest';
import {
    crf,
    defaultOutputName,
    initialState,
    reducer,
    resolutionChoices,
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

describe('defaultOutputName', () => {
    test.each([
        ['holiday.mp4', 'holiday_compressed.mp4'],
        ['clip', 'clip_compressed.mp4'],
        ['clip.', 'clip._compressed.mp4'],
        ['clip.final.mov', 'clip.final_compressed.mp4'],
        ['.hidden', '_compressed.mp4'],
        ['CAMERA.MTS', 'CAMERA_compressed.mp4'],
        ['', '_compressed.mp4'],
    ])('%j → %j', (name, expected) => {
        expect(defaultOutputName(name)).toBe(expected);
    });
});

describe('defaultOutputName within the 255-byte name limit', () => {
    const bytes = (text: string) => new TextEncoder().encode(text).length;
    test.each([
        ['ASCII stem of exactly 240 bytes stays whole', 'a'.repeat(240) + '.mkv', 'a'.repeat(240)],
        ['ASCII stem of 241 bytes loses one', 'a'.repeat(241) + '.mkv', 'a'.repeat(240)],
        ['two-byte characters', 'é'.repeat(200) + '.mov', 'é'.repeat(120)],
        ['a three-byte character that would straddle the limit is left out', 'a' + '日'.repeat(100), 'a' + '日'.repeat(79)],
        ['four-byte characters (surrogate pairs in the page) stay whole', '😀'.repeat(70) + '.mp4', '😀'.repeat(60)],
    ])('%s', (_name, fileName, stem) => {
        const name = defaultOutputName(fileName);
        expect(name).toBe(`${stem}_compressed.mp4`);
        expect(bytes(name)).toBeLessThanOrEqual(255);
        // No half of a surrogate pair: the name survives a round trip through UTF-8.
        expect(new TextDecoder().decode(new TextEncoder().encode(name))).toBe(name);
    });
});

describe('resolutionChoices', () => {
    const labels = (width: number, height: number) =>
        resolutionChoices(videoInfo({ width, height })).map((c) => `${c.value}=${c.label}`);
    test.each([
        ['1080p landscape', 1920, 1080, ['original=Original (1920×1080)', '1080=1080p', '720=720p', '480=480p', '360=360p']],
        ['720 high', 1280, 720, ['original=Original (1280×720)', '720=720p', '480=480p', '360=360p']],
        ['480 high', 854, 480, ['original=Original (854×480)', '480=480p', '360=360p']],
        ['359 high', 640, 359, ['original=Original (640×359)']],
        ['portrait 1920 high', 1080, 1920, ['original=Original (1080×1920)', '1080=1080p', '720=720p', '480=480p', '360=360p']],
        ['no video stream', 0, 0, ['original=Original (0×0)']],
    ])('%s', (_name, width, height, expected) => {
        expect(labels(width, height)).toEqual(expected);
    });

    test('without facts all five are offered by their plain labels', () => {
        expect(resolutionChoices(null).map((c) => c.label)).toEqual([
            'Original', '1080p', '720p', '480p', '360p',
        ]);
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

    test('a file choice clears everything of the last file but keeps quality and a running job', () => {
        const busy: State = {
            ...ready,
            quality: 80,
            resolution: '720',
            compressing: true,
            progress: startingRecord,
            error: 'old',
            outputSize: 5,
        };
        expect(reducer(busy, { type: 'file-chosen', path: '/v/b.mkv' })).toEqual({
            ...initialState,
            selectedPath: '/v/b.mkv',
            loading: true,
            quality: 80,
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
        expect(state).toMatchObject({ compressing: true, error: null, outputSize: null, progress: startingRecord, job });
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
        expect(next).toMatchObject(expected);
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
        expect(moved).toMatchObject({ compressing: true, job, selectedPath: '/v/b.mkv', facts: null });
    });

    test('a failed compress call prefixes its text and ends the job', () => {
        const running = reducer(ready, started);
        expect(reducer(running, { type: 'job-invoke-failed', error: 'Failed to spawn ffmpeg: nope' })).toMatchObject({
            compressing: false,
            error: 'Compression failed: Failed to spawn ffmpeg: nope',
        });
    });

    test('cancel keeps the error text and the output size', () => {
        const running = { ...reducer(ready, started), error: 'e', outputSize: 7 };
        expect(reducer(running, { type: 'job-cancelled' })).toMatchObject({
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
