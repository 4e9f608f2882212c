import { cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { MOMENT_DELAY_MS } from './compare';
import { FakeBackend, videoInfo } from './testing/fake-backend';
import { buttons, compressingScreen, readyScreen, settle, setupScreen, type Screen } from './testing/screen';

afterEach(cleanup);

const text = () => document.body.textContent ?? '';
const status = () => document.querySelector('.progress-status')!.textContent;
const radio = (name: string) => screen.getByRole('radio', { name }) as HTMLInputElement;
const OUT = '/out/holiday_compressed.mp4';
// The sampled calls' arguments, in order, of one command.
const argsOf = (t: Screen, cmd: string) => t.backend.sampled.filter((c) => c.cmd === cmd).map((c) => c.args);
const answerSample = async (t: Screen, cmd: string, value: unknown) => {
    t.backend.takeSample(cmd).resolve(value);
    await settle();
};
const frames = (at: number) => ({
    original: `app://clipsqueeze/compare/t${at}/original.png`,
    result: `app://clipsqueeze/compare/t${at}/result.png`,
    width: 1280,
    height: 720,
    at_secs: at,
});

async function done(t: Screen) {
    await t.send({ status: 'done', progress: 1, out_time_secs: 125.4, output_path: OUT });
    await t.answer('probe_video', videoInfo({ file_size_bytes: 20971520, duration_secs: 124 }));
}

describe('the size before compressing, on screen', () => {
    test('under the slider: "estimating…", then the size and saving; none in the other modes', async () => {
        const t = await readyScreen();
        const estimate = () => document.querySelector('.estimate')?.textContent;
        expect(estimate()).toBe('estimating…');
        await vi.waitFor(() => t.backend.takeSample('estimate_size').resolve({ bytes: 13002342 }));
        await settle();
        expect(estimate()).toBe('≈ 12.4 MB (75% smaller)');
        expect(document.querySelector('.estimate')!.getAttribute('aria-live')).toBe('polite');
        fireEvent.click(radio('Target size'));
        await settle();
        expect(estimate()).toBeUndefined();
    });

    test('a file that states a far longer playing time than its pictures hold says which it counted', async () => {
        const t = await readyScreen();
        const estimate = () => document.querySelector('.estimate')?.textContent;
        await vi.waitFor(() =>
            t.backend.takeSample('estimate_size').resolve({ bytes: 392313, measured_secs: 5 }),
        );
        await settle();
        expect(estimate()).toBe(
            '≈ 383.1 KB (99% smaller) — for 0:05, the length its pictures hold (the file states 2:05)',
        );
    });
});

describe('the look after compressing, and Compare', () => {
    test('the look line follows the size line once checked; Compare asks, follows the timeline, closes', async () => {
        const t = await compressingScreen();
        await done(t);
        // Done before the look arrives, with the buttons it always had.
        expect(buttons()).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);
        expect(argsOf(t, 'check_look')).toEqual([
            { inputPath: '/videos/holiday.mp4', outputPath: OUT, resolution: 'original' },
        ]);
        await answerSample(t, 'check_look', { ssim: 0.9891, level: 'indistinguishable', samples: 3, sampled_secs: 6 });
        const lines = [...document.querySelectorAll('.success-box p')].map((p) => p.textContent);
        expect(lines).toEqual([
            'Compression complete!',
            OUT,
            '50.0 MB → 20.0 MB(60% smaller)',
            'Looks 98.9% the same (SSIM)Compare',
        ]);
        expect(screen.getByRole('status').textContent).toBe('Looks 98.9% the same (SSIM)');

        await t.click('Compare');
        await vi.waitFor(() => expect(argsOf(t, 'compare_frames')).toHaveLength(1));
        // The middle of the output, as long as its probe said.
        expect(argsOf(t, 'compare_frames')[0]).toEqual({ inputPath: '/videos/holiday.mp4', outputPath: OUT, resolution: 'original', atSecs: 62 });
        expect(document.activeElement).toBe(screen.getByRole('slider', { name: /Moment/ }));
        await answerSample(t, 'compare_frames', frames(62));
        const pictures = () => screen.getAllByRole('img').map((i) => [i.getAttribute('alt'), i.getAttribute('src'), i.getAttribute('width')]);
        expect(pictures()).toEqual([
            ['Original at 1:02', frames(62).original, '1280'],
            ['Result at 1:02', frames(62).result, '1280'],
        ]);
        // Never wider than the output's own picture.
        expect(document.querySelector<HTMLElement>('.pictures')!.style.maxWidth).toBe('1280px');

        // Two moves within the delay make one call, for the last moment; an older answer that
        // comes late is not shown.
        vi.useFakeTimers();
        const moment = screen.getByRole('slider', { name: /Moment/ });
        fireEvent.input(moment, { target: { value: '10' } });
        fireEvent.input(moment, { target: { value: '12.5' } });
        await vi.advanceTimersByTimeAsync(MOMENT_DELAY_MS);
        fireEvent.input(moment, { target: { value: '30' } });
        await vi.advanceTimersByTimeAsync(MOMENT_DELAY_MS);
        vi.useRealTimers();
        expect(argsOf(t, 'compare_frames').map((a) => (a as { atSecs: number }).atSecs)).toEqual([62, 12.5, 30]);
        const [, older, newer] = t.backend.sampled.filter((c) => c.cmd === 'compare_frames');
        newer.resolve(frames(30));
        await settle();
        older.resolve(frames(12.5));
        await settle();
        expect(pictures()[0][0]).toBe('Original at 0:30');

        // The split line is a slider of its own; side by side drops it.
        const split = screen.getByRole('slider', { name: /Split/ });
        fireEvent.input(split, { target: { value: '20' } });
        await settle();
        expect(screen.getAllByRole('img')[1].style.clipPath).toBe('inset(0 0 0 20%)');
        fireEvent.click(screen.getByRole('checkbox', { name: 'Side by side' }));
        await settle();
        expect(screen.queryByRole('slider', { name: /Split/ })).toBeNull();

        await t.click('Close');
        expect(t.backend.sampledCommands().filter((c) => c === 'compare_close')).toHaveLength(1);
        expect(screen.queryAllByRole('img')).toHaveLength(0);
        expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Compare' }));
    });

    test('a view left open lets its pictures go when the screen moves on; a failed look check adds nothing', async () => {
        const t = await compressingScreen();
        await done(t);
        await answerSample(t, 'check_look', { ssim: 0.95, level: 'good', samples: 3, sampled_secs: 6 });
        await t.click('Compare');
        t.backend.takeSample('compare_frames').reject('Could not take the pictures: ffmpeg exited with code 1');
        await settle();
        expect(screen.getByRole('alert').textContent).toBe('Could not take the pictures: ffmpeg exited with code 1');
        await t.click('Compress Again');
        await t.answer('dialog.save', OUT);
        expect(t.backend.sampledCommands()).toContain('compare_close');
        await done(t);
        t.backend.takeSample('check_look').reject('Not a file this run has written: ' + OUT);
        await settle();
        expect(text()).not.toContain('Looks');
        expect(buttons()).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);
    });
});

describe('Same look', () => {
    async function sameLook(t = setupScreen()) {
        await readyScreen(t);
        fireEvent.click(radio('Same look'));
        await settle();
        expect(screen.getByRole('radiogroup', { name: 'Look' })).toBeTruthy();
        expect(radio('Very close').checked).toBe(true);
        fireEvent.click(radio('Good'));
        await settle();
        expect(screen.queryByRole('slider')).toBeNull();
        await t.click('Compress Video');
        await t.answer('dialog.save', OUT);
        return t;
    }

    test('its search is the first stage, then the encode; the done box says the level reached', async () => {
        const t = await sameLook();
        const { channel, ...args } = t.backend.calls.find((c) => c.cmd === 'compress_same_look')!.args as Record<string, unknown>;
        expect(channel).toBeDefined();
        expect(args).toEqual({
            inputPath: '/videos/holiday.mp4',
            outputPath: OUT,
            look: 'good',
            resolution: 'original',
            preset: 'veryfast',
            durationSecs: 125.4,
        });
        expect(t.backend.log.at(-1)).toBe(`[compress-start] {"look":"good","resolution":"original","outputPath":"${OUT}"}`);
        expect(status()).toBe('Finding the smallest file that keeps the look...');
        await t.send({ status: 'compressing', progress: 0.25, stage: 'search' });
        expect(status()).toBe('Finding the smallest file that keeps the look...');
        expect(screen.getByRole('progressbar').getAttribute('aria-valuetext')).toBe('Finding the smallest file that keeps the look, 25 percent');
        await t.send({ status: 'compressing', progress: 0.5, speed: '3.1x', out_time_secs: 60, stage: 'encode' });
        expect(status()).toBe('Compressing (H.264 re-encoding)...');
        await t.send({ status: 'done', progress: 1, out_time_secs: 125.4, output_path: OUT, stage: 'encode', crf: 27 });
        await t.answer('probe_video', videoInfo({ file_size_bytes: 20971520 }));
        await answerSample(t, 'check_look', { ssim: 0.9712, level: 'very_close', samples: 3, sampled_secs: 6 });
        expect(text()).toContain('Looks 97.1% the same (SSIM)');
        expect(text()).toContain('Level reached: Very close (CRF 27)');
        expect(t.backend.sampledCommands()).not.toContain('estimate_size');
    });

    test('Cancel during the search ends in Ready with the cancelled search said', async () => {
        const t = await sameLook();
        await t.send({ status: 'compressing', progress: 0.1, stage: 'search' });
        await t.click('Cancel');
        await t.answer('cancel_compress', null);
        await t.send({ status: 'error', stage: 'search', error: 'Compression cancelled while finding the smallest file that keeps the look' });
        expect(screen.getByRole('alert').textContent).toBe('Compression cancelled while finding the smallest file that keeps the look');
        expect(buttons()).toEqual(['Change file', 'Compress Video']);
        expect(radio('Same look').checked).toBe(true);
    });

    test('a page loaded during such a job shows it in that mode, searching', async () => {
        const backend = new FakeBackend();
        backend.running = {
            input_path: '/videos/holiday.mp4',
            output_path: OUT,
            quality: null,
            target_bytes: null,
            look: 'indistinguishable',
            resolution: '720',
            preset: 'veryfast',
            duration_secs: 125.4,
            info: videoInfo(),
        };
        const t = setupScreen(backend);
        await settle();
        expect(radio('Same look').checked).toBe(true);
        expect(radio('Indistinguishable').checked).toBe(true);
        expect(status()).toBe('Finding the smallest file that keeps the look...');
        backend.followChannel!.onmessage({ status: 'done', progress: 1, speed: '', out_time_secs: 125.4, error: null, output_path: OUT, stage: 'encode', crf: 21 });
        await settle();
        expect(argsOf(t, 'check_look')).toEqual([{ inputPath: '/videos/holiday.mp4', outputPath: OUT, resolution: '720' }]);
    });
});
