// What the page tells a screen reader and where it puts the keyboard's focus, as pure functions
// of the state: the announcement the reducer keeps, the focus after each change, the spoken
// texts of the slider and the progress bar.
import { describe, expect, test } from 'vitest';
import type { CompressProgress } from './backend';
import { focusAfter } from './focus';
import { progressText, qualityText } from './format';
import { crf, initialState, reducer, type Action, type State } from './state';
import { videoInfo } from './testing/fake-backend';

const facts = videoInfo(); // 50.0 MB
const job = { id: 1, path: '/v/holiday.mp4', facts };
const ready: State = { ...initialState, selectedPath: job.path, facts };
const record = (status: CompressProgress['status'], extra: Partial<CompressProgress> = {}): CompressProgress => ({
    status,
    progress: status === 'done' ? 1 : 0.4,
    speed: '2x',
    out_time_secs: 50,
    error: status === 'error' ? 'ffmpeg exited with code 1' : null,
    output_path: status === 'done' ? '/out/a.mp4' : null,
    ...extra,
});
const run = (actions: Action[], from = ready) => actions.reduce(reducer, from);
const started: Action = { type: 'job-started', job };
const message = (m: CompressProgress): Action => ({ type: 'job-message', jobId: 1, message: m });

describe('the announcement', () => {
    test.each<[string, Action[], string]>([
        ['a job starts', [started], 'Compression started'],
        ['its progress says nothing new', [started, message(record('compressing'))], 'Compression started'],
        ['done waits for the size of the file', [started, message(record('done'))], 'Compression started'],
        [
            'done with the sizes and the saving',
            [started, message(record('done')), { type: 'output-size', jobId: 1, bytes: 20971520, durationSecs: 125 }],
            'Compression complete! 50.0 MB to 20.0 MB (60% smaller)',
        ],
        [
            'done with a file that grew',
            [started, message(record('done')), { type: 'output-size', jobId: 1, bytes: 62914560, durationSecs: 125 }],
            'Compression complete! 50.0 MB to 60.0 MB (file got larger — try lower quality)',
        ],
        ['done, the size unknown', [started, message(record('done')), { type: 'output-unknown', jobId: 1 }], 'Compression complete!'],
        ['done without a file', [started, message(record('done', { output_path: null }))], 'Compression complete!'],
        ['an older job\'s size', [started, message(record('done')), { type: 'output-unknown', jobId: 7 }], 'Compression started'],
        ['cancelled', [started, { type: 'job-cancelled' }], 'Compression cancelled'],
        ['an error is the alert\'s to say', [started, message(record('error'))], ''],
        ['a failed call likewise', [started, { type: 'job-invoke-failed', error: 'no' }], ''],
        ['New File clears it', [started, { type: 'job-cancelled' }, { type: 'start-over' }], ''],
        ['a file chosen during a job leaves it', [started, { type: 'file-chosen', path: '/v/b.mp4' }], 'Compression started'],
    ])('%s', (_, actions, expected) => {
        expect(run(actions).announcement).toBe(expected);
    });
});

describe('the focus after a change', () => {
    const compressing = run([started]);
    const done = run([started, message(record('done'))]);
    const loading = run([{ type: 'file-chosen', path: '/v/b.mp4' }], initialState);
    const result = '.show-folder,.error-box,.primary';
    test.each<[string, State, Action[], string | null]>([
        ['a job starts: Cancel', ready, [started], '.danger'],
        ['a progress message: stays', compressing, [message(record('compressing'))], null],
        ['done: the result', compressing, [message(record('done'))], result],
        ['an error: the result', compressing, [message(record('error'))], result],
        ['a failed call: the result', compressing, [{ type: 'job-invoke-failed', error: 'no' }], result],
        ['cancelled: the result', compressing, [{ type: 'job-cancelled' }], result],
        ['done after a cancel: the result', run([{ type: 'job-cancelled' }], compressing), [message(record('done'))], result],
        ['the error after a cancel: stays', run([{ type: 'job-cancelled' }], compressing), [message(record('error'))], null],
        ['a file read, or not', loading, [{ type: 'probe-succeeded', path: '/v/b.mp4', facts }], '.file-name,.error-box'],
        ['a file not read', loading, [{ type: 'probe-failed', path: '/v/b.mp4', error: 'x' }], '.file-name,.error-box'],
        ['New File: the file picker', done, [{ type: 'start-over' }], '.picker'],
        ['a new choice while Done: stays until it is read', done, [{ type: 'file-chosen', path: '/v/b.mp4' }], null],
        ['a notice: stays', ready, [{ type: 'notice', error: 'Drop one video file' }], null],
        ['the slider: stays', ready, [{ type: 'quality-changed', quality: 80 }], null],
    ])('%s', (_, before, actions, expected) => {
        expect(focusAfter(before, run(actions, before))).toBe(expected);
    });
});

describe('spoken values', () => {
    test.each([
        [65, '65 percent, CRF 30'],
        [100, '100 percent, CRF 18'],
        [5, '5 percent, CRF 51'],
    ])('the slider at %d: %s', (quality, expected) => {
        expect(qualityText(quality, crf(quality))).toBe(expected);
    });

    test.each<[number, string | undefined, string | null, string]>([
        [45, undefined, 'about 1:23 left', '45 percent, about 1:23 left'],
        [0, undefined, null, '0 percent'],
        [30, 'Pass 1 of 2: analysing', null, 'Pass 1 of 2: analysing, 30 percent'],
        [70, 'Pass 2 of 2: compressing', 'about 0:10 left', 'Pass 2 of 2: compressing, 70 percent, about 0:10 left'],
        [100, undefined, null, '100 percent'],
    ])('the bar at %d in %s with %s: %s', (percent, pass, left, expected) => {
        expect(progressText(percent, pass, left)).toBe(expected);
    });
});
