// The screen's additions beyond the one quality slider: time left, show in folder, drops.

import { cleanup } from '@testing-library/preact';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { compressingScreen } from './testing/screen';
import { QUIET_MS } from './time-left';

afterEach(() => {
    cleanup();
    vi.useRealTimers();
});

const timeLeft = () => document.querySelector('.time-left')?.textContent ?? null;

describe('time left', () => {
    test('shows beside the speed once the first seconds are over, and goes with the job', async () => {
        vi.useFakeTimers({ toFake: ['Date'] });
        vi.setSystemTime(0);
        const t = await compressingScreen(); // holiday.mp4 is 125.4 s long
        await t.send({ status: 'compressing', progress: 0.04, speed: '2x', out_time_secs: 5.4 });
        expect(document.querySelector('.progress-speed')!.textContent).toBe('2x');
        expect(timeLeft()).toBeNull();

        vi.setSystemTime(QUIET_MS);
        await t.send({ status: 'compressing', progress: 0.1, speed: '2x', out_time_secs: 12.4 });
        expect(timeLeft()).toBe('about 0:57 left');
        expect(document.querySelector('.progress-row')!.textContent).toBe(
            'Compressing (H.264 re-encoding)...2xabout 0:57 left',
        );

        vi.setSystemTime(QUIET_MS + 500);
        await t.send({ status: 'compressing', progress: 0.1, speed: 'N/A', out_time_secs: 12.4 });
        expect(timeLeft()).toBeNull();

        await t.send({ status: 'done', progress: 1, speed: '2x', out_time_secs: 125.4, output_path: '/out/a.mp4' });
        expect(timeLeft()).toBeNull();
    });
});
