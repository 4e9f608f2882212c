import { describe, expect, test } from 'vitest';
import type { QueueMessage } from './backend';
import { removable } from './queue-view';
import { queueReducer, summaryText, type Queue } from './queue-state';
import { initialState, reducer, type State } from './state';
import { queueRow, queueStatus, videoInfo } from './testing/fake-backend';
import examples from '../../tests/fixtures/queue_messages.json';

const a = queueRow(1, { file_name: 'a.mp4' });
const b = queueRow(2, { file_name: 'b.mp4', state: 'probing', facts: null });
const two: Queue = { rows: [a, b], status: queueStatus() };

describe('the queue as the channel tells it', () => {
    const bDone = { ...b, state: 'done' as const };
    test.each<[string, Queue | null, QueueMessage, Queue]>([
        ['a snapshot replaces everything', two, { kind: 'snapshot', rows: [b], status: queueStatus() }, { rows: [b], status: queueStatus() }],
        ['a first row before any snapshot', null, { kind: 'row', row: a }, { rows: [a], status: queueStatus() }],
        ['a new id is appended', { rows: [a], status: two.status }, { kind: 'row', row: b }, two],
        ['a known id is changed in place', two, { kind: 'row', row: bDone }, { rows: [a, bDone], status: two.status }],
        ['removed', two, { kind: 'removed', id: 1 }, { rows: [b], status: two.status }],
        ['removing what is not there changes nothing', two, { kind: 'removed', id: 9 }, two],
        ['a status keeps the rows', two, { kind: 'status', status: queueStatus({ state: 'running' }) }, { rows: two.rows, status: queueStatus({ state: 'running' }) }],
    ])('%s', (_, before, message, after) => {
        expect(queueReducer(before, message)).toEqual(after);
    });

    test('a row that did not change stays the same object, so its view is not drawn again', () => {
        const next = queueReducer(two, { kind: 'row', row: { ...b, state: 'waiting' } });
        expect(next.rows[0]).toBe(a);
        expect(next.rows[1]).not.toBe(b);
    });
});

test('the backend\'s own examples, heard in order', () => {
    const { snapshot, row, failed_row, removed, status } = examples as unknown as Record<string, QueueMessage>;
    const queue = [snapshot, row, failed_row, removed, status].reduce<Queue | null>(queueReducer, null)!;
    expect(queue.rows.map((r) => `${r.id} ${r.state}`)).toEqual(['1 probing', '2 done', '3 failed']);
    expect(summaryText(queue.status.summary!)).toBe('1 done, 1 failed — 3.8 MB → 781.3 KB (80% smaller)');
});

describe('what a screen reader is told', () => {
    const running = (file_index: number) => queueStatus({ state: 'running', file_index, file_count: 3 });
    const summary = { done: 2, failed: 1, skipped: 0, cancelled: 0, input_bytes: 104857600, output_bytes: 20971520 };
    const finished = queueStatus({ state: 'finished', file_count: 3, summary });
    const at = (status: ReturnType<typeof queueStatus>, announcement = 'before'): State => ({
        ...initialState,
        announcement,
        queue: { rows: two.rows, status },
    });
    test.each<[string, State, ReturnType<typeof queueStatus>, string]>([
        ['the start: its first file', at(queueStatus()), running(1), 'File 1 of 3'],
        ['the next file', at(running(1)), running(2), 'File 2 of 3'],
        ['the same file again: nothing new', at(running(2)), { ...running(2), done_secs: 9 }, 'before'],
        ['the end: the summary', at(running(3)), finished, '2 done, 1 failed — 100.0 MB → 20.0 MB (80% smaller)'],
        ['a finished queue heard again: nothing new', at(finished), finished, 'before'],
    ])('%s', (_, state, status, spoken) => {
        expect(reducer(state, { type: 'queue-message', message: { kind: 'status', status } }).announcement).toBe(spoken);
    });
});

describe('summaryText', () => {
    const s = (done: number, failed: number, skipped: number, cancelled: number, input = 0, output = 0) => ({
        done,
        failed,
        skipped,
        cancelled,
        input_bytes: input,
        output_bytes: output,
    });
    test.each([
        [s(12, 1, 0, 0, 1288490189, 251658240), '12 done, 1 failed — 1.20 GB → 240.0 MB (80% smaller)'],
        [s(3, 0, 0, 0, 3000, 3000), '3 done — 2.9 KB → 2.9 KB (file got larger — try lower quality)'],
        [s(1, 0, 2, 4, 2048, 1024), '1 done, 2 skipped, 4 cancelled — 2.0 KB → 1.0 KB (50% smaller)'],
        [s(0, 2, 0, 1), '2 failed, 1 cancelled'],
    ])('%j → %s', (summary, text) => {
        expect(summaryText(summary)).toBe(text);
    });
});

test('several files on their way clear the one file on screen, quality kept', () => {
    const one: State = { ...initialState, quality: 80, selectedPath: '/v/a.mp4', facts: videoInfo(), error: 'x' };
    const next = reducer(one, { type: 'queue-taking' });
    expect(next).toEqual({ ...one, selectedPath: null, facts: null, error: null, target: '' });
});

describe('which rows may be removed', () => {
    const states = ['probing', 'waiting', 'compressing', 'done', 'failed', 'skipped', 'cancelled'] as const;
    test.each([
        ['idle', ['probing', 'waiting', 'failed']],
        ['running', ['waiting']],
        ['finished', []],
    ] as const)('%s: %j', (run, allowed) => {
        const status = queueStatus({ state: run });
        expect(states.filter((state) => removable(queueRow(1, { state }), status))).toEqual(allowed);
    });
});
