// Two apps on one page, each with its own store and backend: what one asks and hears never
// reaches the other (no flow keeps anything in the page's modules).

import { cleanup, fireEvent } from '@testing-library/preact';
import { afterEach, expect, test, vi } from 'vitest';
import { MOMENT_DELAY_MS } from './compare';
import { isCompressing } from './state';
import { videoInfo } from './testing/fake-backend';
import { compressingScreen, settle, setupScreen } from './testing/screen';
import { QUIET_MS } from './time-left';

afterEach(() => {
    cleanup();
    vi.useRealTimers();
});

const frames = (at: number) => ({ original: `o${at}.png`, result: `r${at}.png`, width: 640, height: 360, at_secs: at });

// One app in a box of its own, its job running, with what the tests read of it.
async function app() {
    const t = await compressingScreen(setupScreen());
    const { backend, box } = t;
    const done = async () => {
        await t.send({ status: 'done', progress: 1, out_time_secs: 125.4, output_path: '/out/holiday_compressed.mp4' });
        await t.answer('probe_video', videoInfo({ duration_secs: 124 }));
        backend.takeSample('check_look').resolve({ ssim: 0.99, level: 'indistinguishable' });
        await settle();
    };
    const framesAsked = () => backend.sampled.filter((c) => c.cmd === 'compare_frames');
    const pictures = () => box.queryAllByRole('img').map((i) => i.getAttribute('alt'));
    const timeLeft = () => t.view.container.querySelector('.time-left')?.textContent ?? null;
    return { ...t, done, framesAsked, pictures, timeLeft };
}

test('Compare in one app does not make the other\'s answer stale', async () => {
    const [one, other] = [await app(), await app()];
    for (const a of [one, other]) await a.done();
    await one.click('Compare');
    await other.click('Compare');
    await vi.waitFor(() => expect([one.framesAsked().length, other.framesAsked().length]).toEqual([1, 1]));
    // The other app's timeline moves on; the first app's question is still its newest.
    fireEvent.input(other.box.getByRole('slider', { name: /Moment/ }), { target: { value: '10' } });
    await vi.waitFor(() => expect(other.framesAsked()).toHaveLength(2), { timeout: MOMENT_DELAY_MS * 20 });
    one.framesAsked()[0].resolve(frames(62));
    other.framesAsked()[0].resolve(frames(62));
    other.framesAsked()[1].resolve(frames(10));
    await settle();
    expect(one.pictures()).toEqual(['Original at 1:02', 'Result at 1:02']);
    expect(other.pictures()).toEqual(['Original at 0:10', 'Result at 0:10']);
    // Closing one view leaves the other open.
    await one.click('Close');
    expect(one.store.get().compare).toBeNull();
    expect(other.store.get().compare).not.toBeNull();
});

test('each app\'s progress panel counts its own job\'s time left', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(0);
    const one = await app();
    vi.setSystemTime(QUIET_MS);
    const other = await app();
    // The first job has run its quiet seconds, the second has only started.
    for (const a of [one, other]) a.backend.send({ status: 'compressing', progress: 0.1, speed: '2x', out_time_secs: 12.4 });
    await settle();
    expect([one.timeLeft(), other.timeLeft()]).toEqual(['about 0:57 left', null]);
    expect([isCompressing(one.store.get()), isCompressing(other.store.get())]).toEqual([true, true]);
});
