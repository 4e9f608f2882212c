import { describe, expect, test } from 'vitest';
import { startingRecord } from './state';
import { estimateSeconds, QUIET_MS, TimeLeft, type JobProgress } from './time-left';

// One panel's figure, record after record, as the tests below give them.
const panel = new TimeLeft();
const timeLeftFor = panel.of.bind(panel);

const record = (out_time_secs: number, speed: string, pass?: number): JobProgress => ({
    ...startingRecord,
    out_time_secs,
    speed,
    ...(pass === undefined ? {} : { pass }),
});

describe('estimateSeconds', () => {
    test.each([
        // duration, position, speed, pass → seconds
        [100, 25, 1.5, undefined, 50],
        [100, 0, 2, undefined, 50],
        [100, 100, 2, undefined, 0],
        [100, 130, 2, undefined, 0], // a position past the end leaves nothing
        [600, 150, 3, undefined, 150],
        [100, 25, 2, 1, 87.5], // pass 1 of 2: the rest of this pass and all of pass 2
        [100, 25, 2, 2, 37.5],
        [100, 25, 0, undefined, null],
        [0, 0, 1, undefined, null], // no duration, no estimate
    ])('%d s long, at %d s, speed %s, pass %s → %s', (duration, position, speed, pass, seconds) => {
        expect(estimateSeconds(duration, record(position, '', pass), speed)).toBe(seconds);
    });
});

describe('timeLeftFor: what the panel shows message by message', () => {
    // Each step: milliseconds since the job started, position, reported speed → the text shown.
    type Step = [number, number, string, string | null];
    // Each run is a job of its own: the one before ends with a "done", and the job's starting
    // record (no speed yet) comes at time 0.
    const run = (duration: number, steps: Step[], pass?: number) => {
        timeLeftFor({ ...startingRecord, status: 'done' });
        timeLeftFor(record(0, '', pass), duration, 0);
        return steps.map(([at, position, speed]) => timeLeftFor(record(position, speed, pass), duration, at));
    };
    const expectSteps = (duration: number, steps: Step[], pass?: number) =>
        expect(run(duration, steps, pass)).toEqual(steps.map((s) => s[3]));

    test('hidden during the first seconds, then the estimate at the averaged speed', () => {
        expectSteps(120, [
            [500, 1, '2x', null],
            [1000, 2, '2x', null],
            [QUIET_MS - 1, 6, '2x', null],
            [QUIET_MS, 6, '2x', 'about 0:57 left'],
            [QUIET_MS + 500, 7, '2x', 'about 0:57 left'], // 56.5 s, rounded up
            [QUIET_MS + 1000, 8, '2x', 'about 0:56 left'],
        ]);
    });

    test('hidden while the speed is unknown or zero, and the average starts afresh after', () => {
        expectSteps(100, [
            [5000, 10, '1x', 'about 1:30 left'],
            [5500, 10, 'N/A', null],
            [6000, 10, '0x', null],
            [6200, 10, '', null],
            [6300, 10, '0.00x', null],
            [6500, 20, '4x', 'about 0:20 left'], // not averaged with the 1x from before
        ]);
    });

    test('one wild speed moves the figure only part of the way', () => {
        const shown = run(100, [
            [5000, 50, '1x', null],
            [5500, 50, '1x', null],
            [6000, 50, '10x', null],
        ]);
        expect(shown.slice(0, 2)).toEqual(['about 0:50 left', 'about 0:50 left']);
        // At 10x it would say 0:05; the average (1 + 0.3 × 9 = 3.7x) says 0:14.
        expect(shown[2]).toBe('about 0:14 left');
    });

    test('a small rise keeps the figure that was shown, a large one is shown', () => {
        expectSteps(100, [
            [5000, 40, '1x', 'about 1:00 left'],
            [5500, 40, '0.95x', 'about 1:00 left'], // 61.9 s: less than 5 s up, not shown
            [6000, 40, '0.5x', 'about 1:12 left'], // the average fell to 0.84x: 71.5 s
        ]);
    });

    test('during pass 1 of 2 the second pass counts too', () => {
        expectSteps(60, [[4000, 30, '2x', 'about 0:45 left']], 1);
        expectSteps(60, [[4000, 30, '2x', 'about 0:15 left']], 2);
    });
});

test('a re-render of the same record changes nothing; a record that is not "compressing" ends the job', () => {
    timeLeftFor({ ...startingRecord, status: 'done' });
    timeLeftFor(record(0, ''), 100, 0);
    const message = record(10, '1x');
    expect(timeLeftFor(message, 100, 5000)).toBe('about 1:30 left');
    expect(timeLeftFor(message, 100, 60000)).toBe('about 1:30 left');
    expect(timeLeftFor({ ...startingRecord, status: 'done' }, 100, 61000)).toBeNull();
    // The next job starts its quiet seconds afresh.
    expect(timeLeftFor(record(1, '1x'), 100, 62000)).toBeNull();
});
