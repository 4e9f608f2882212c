import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { NewestAnswer } from './newest-answer';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// An asker whose questions wait for the test: `asked` the questions put to the backend, in order,
// `heard` what reached the asker.
function asker() {
    const newest = new NewestAnswer();
    const asked: { q: string; resolve(v: string): void; reject(r: string): void }[] = [];
    const heard: string[] = [];
    const ask = (q: string, delay = 0) =>
        newest.ask(
            () => new Promise<string>((resolve, reject) => asked.push({ q, resolve, reject })),
            (value) => heard.push(`${q}: ${value}`),
            (reason) => heard.push(`${q} failed: ${String(reason)}`),
            delay,
        );
    const wait = (ms: number) => vi.advanceTimersByTimeAsync(ms);
    return { newest, asked, heard, ask, wait };
}

test('a question waits its delay, then its answer or its failure is heard', async () => {
    const t = asker();
    t.ask('a', 100);
    await t.wait(99);
    expect(t.asked).toHaveLength(0);
    await t.wait(1);
    t.asked[0].resolve('1');
    await t.wait(0);
    t.ask('b');
    await t.wait(0);
    t.asked[1].reject('gone');
    await t.wait(0);
    expect(t.heard).toEqual(['a: 1', 'b failed: gone']);
});

test('questions asked within the delay make one, the last', async () => {
    const t = asker();
    t.ask('a', 100);
    await t.wait(60);
    t.ask('b', 100);
    await t.wait(60);
    t.ask('c', 100);
    await t.wait(100);
    expect(t.asked.map((a) => a.q)).toEqual(['c']);
});

test.each([
    ['its answer', (a: { resolve(v: string): void }) => a.resolve('old')],
    ['its failure', (a: { reject(r: string): void }) => a.reject('replaced')],
])('an older question\'s %s that comes after a newer question is dropped', async (_, settle) => {
    const t = asker();
    t.ask('a');
    await t.wait(0);
    t.ask('b');
    await t.wait(0);
    const [older, newer] = t.asked;
    newer.resolve('2');
    settle(older);
    await t.wait(0);
    expect(t.heard).toEqual(['b: 2']);
});

test('once dropped, a waiting question is not asked and an asked one is not heard', async () => {
    const t = asker();
    t.ask('a');
    await t.wait(0);
    t.ask('b', 100);
    t.newest.drop();
    t.asked[0].resolve('1');
    await t.wait(200);
    expect(t.asked.map((a) => a.q)).toEqual(['a']);
    expect(t.heard).toEqual([]);
});
