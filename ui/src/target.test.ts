import { describe, expect, test } from 'vitest';
import type { CompressProgress } from './backend';
import { initialState, reducer, blocked, startingRecord, type State } from './state';
import { defaultTarget, passName, targetBytes, targetNotice } from './target';
import { videoInfo } from './testing/fake-backend';

const MB = 1048576;

describe('targetBytes', () => {
    test.each([
        ['8', 8 * MB],
        ['9.5', 9.5 * MB],
        [' 25 ', 25 * MB],
        ['0.001', 1049],
        ['500', 500 * MB],
        ['', null],
        ['  ', null],
        ['0', null],
        ['-8', null],
        ['8 MB', null],
        ['abc', null],
        ['Infinity', null],
        ['1e400', null],
    ])('%j → %j', (text, bytes) => {
        expect(targetBytes(text)).toBe(bytes);
    });
});

describe('defaultTarget', () => {
    test.each([
        [1 * MB, '8'],
        [8 * MB, '8'],
        [8 * MB + 1, '8'],
        [12 * MB, '10'],
        [25 * MB, '10'],
        [52428800, '25'],
        [100 * MB + 1, '100'],
        [4096 * MB, '500'],
    ])('%d bytes → %s MB', (bytes, mb) => {
        expect(defaultTarget(bytes)).toBe(mb);
    });
});

describe('targetNotice', () => {
    test.each([
        ['25', 52428800, null],
        ['49.9', 52428800, null],
        ['50', 52428800, 'The video is already 50.0 MB: choose a smaller target'],
        ['100', 52428800, 'The video is already 50.0 MB: choose a smaller target'],
        ['', 52428800, 'Type a size in MB'],
        ['ten', 52428800, 'Type a size in MB'],
    ])('%j for %d bytes → %j', (text, input, notice) => {
        expect(targetNotice(text, input)).toBe(notice);
    });
});

describe('passName', () => {
    const record = (over: Partial<CompressProgress>): CompressProgress => ({ ...startingRecord, ...over });
    test.each([
        [record({ pass: 1 }), 'Pass 1 of 2: analysing'],
        [record({ pass: 2 }), 'Pass 2 of 2: compressing'],
        [record({ pass: 3 }), 'Pass 2 of 2, once more to fit'],
        [record({}), undefined],
        [record({ status: 'done', pass: 2 }), undefined],
    ])('%j → %j', (r, text) => {
        expect(passName(r)).toBe(text);
    });
});

describe('the reducer with a target size', () => {
    const facts = videoInfo({ file_size_bytes: 30 * MB });
    const ready: State = { ...initialState, selectedPath: '/v/a.mp4', facts };

    test('a probed file gets the largest preset below its size; a new choice clears it', () => {
        const probing = reducer(initialState, { type: 'file-chosen', path: '/v/a.mp4' });
        const probed = reducer(probing, { type: 'probe-succeeded', path: '/v/a.mp4', facts });
        expect(probed.target).toBe('25');
        expect(reducer(probed, { type: 'file-chosen', path: '/v/b.mp4' }).target).toBe('');
    });

    test('mode and target change on their own; start-over goes back to quality', () => {
        const sized = reducer(reducer(ready, { type: 'mode-changed', mode: 'size' }), {
            type: 'target-changed',
            target: '9.5',
        });
        expect(sized).toEqual({ ...ready, mode: 'size', target: '9.5' });
        const over = reducer(sized, { type: 'start-over' });
        expect(over.mode).toBe('quality');
        expect(over.target).toBe('');
        // A new file keeps the mode, as it keeps the quality.
        expect(reducer(sized, { type: 'file-chosen', path: '/v/b.mp4' }).mode).toBe('size');
    });

    test('a job aimed at a size starts in pass 1', () => {
        const job = { id: 1, path: '/v/a.mp4', facts: ready.facts! };
        expect(reducer(ready, { type: 'job-started', job, pass: 1 }).progress).toEqual({ ...startingRecord, pass: 1 });
        expect(reducer(ready, { type: 'job-started', job }).progress).toBe(startingRecord);
    });

    test.each([
        ['quality', '', false],
        ['quality', '100', false],
        ['size', '25', false],
        ['size', '30', true],
        ['size', '', true],
    ] as const)('mode %s with target %j blocks: %s', (mode, target, expected) => {
        expect(blocked({ ...ready, mode, target })).toBe(expected);
    });
});
