// The screen's additions beyond the one quality slider: time left, show in folder, drops.

import { cleanup, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { DROP_REFUSED, isVideoDrop, type FileDrop } from './drop';
import { buttons, compressingScreen, readyScreen, settle } from './testing/screen';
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

const doneScreen = async () => {
    const t = await compressingScreen();
    await t.send({ status: 'done', progress: 1, speed: '2x', out_time_secs: 125.4, output_path: '/out/holiday_compressed.mp4' });
    return t;
};

describe('show in folder', () => {
    test('the completion box asks for the finished file, and a refusal shows as an error', async () => {
        const t = await doneScreen();
        await t.click('Show in folder');
        expect(t.backend.take('show_in_folder').args).toEqual({ path: '/out/holiday_compressed.mp4' });
        expect(screen.queryByRole('alert')).toBeNull();

        await t.click('Show in folder');
        await t.fail('show_in_folder', 'Not a file this run has written: /out/holiday_compressed.mp4');
        expect(screen.getByRole('alert').textContent).toBe(
            'Not a file this run has written: /out/holiday_compressed.mp4',
        );
        expect(buttons()).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);
    });
});

describe('a file dropped on the window', () => {
    const drop = (path: string | null, count = 1, folder = false): FileDrop => ({ count, path, folder });

    test.each([
        ['/v/clip.mp4', true],
        ['/v/CLIP.MP4', true],
        ['/v/a.b.Mkv', true],
        ['/v/日本 (1).m2ts', true],
        ['C:\\v\\clip.MTS', true],
        ['/v/.mp4', true], // a hidden file named like the extension: the probe decides
        ['/v/clip.mp3', false],
        ['/v/clip', false],
        ['/v.mp4/clip', false],
        ['/v/clip.mp4.txt', false],
        [null, false], // a dropped link, not a local file
    ])('%j → %j', (path, video) => {
        expect(isVideoDrop(drop(path))).toBe(video);
    });

    test('several items or a folder are refused', () => {
        expect(isVideoDrop(drop(null, 2))).toBe(false);
        expect(isVideoDrop(drop('/v/a.mp4', 2))).toBe(false);
        expect(isVideoDrop(drop(null, 0))).toBe(false);
        expect(isVideoDrop(drop('/v/clips.mp4', 1, true))).toBe(false);
    });

    test('one video file runs the Open dialog\'s file choice, without the dialog', async () => {
        const t = await readyScreen();
        t.backend.log.length = 0;
        t.backend.emit('file-drop', drop('/v/日本 CLIP.MOV'));
        await settle();
        expect(t.backend.log).toEqual(['[file-selected] /v/日本 CLIP.MOV']);
        expect(t.backend.pendingCommands()).toEqual(['probe_video']);
        expect(t.backend.peek('probe_video')!.args).toEqual({ filePath: '/v/日本 CLIP.MOV' });
        expect(document.body.textContent).toContain('Reading video info...');
    });

    test('a refused drop shows its error and changes nothing else', async () => {
        const t = await readyScreen();
        const before = t.store.get();
        t.backend.emit('file-drop', drop('/v/notes.txt'));
        await settle();
        expect(screen.getByRole('alert').textContent).toBe(DROP_REFUSED);
        expect(t.store.get()).toEqual({ ...before, error: DROP_REFUSED });
        expect(t.backend.pendingCommands()).toEqual([]);
    });

    test('while a job runs a drop is ignored', async () => {
        const t = await compressingScreen();
        const before = t.store.get();
        const calls = t.backend.calls.length;
        for (const ignored of [drop('/v/b.mp4'), drop(null, 3), drop('/v/x.txt')]) {
            t.backend.emit('file-drop', ignored);
            await settle();
        }
        expect(t.store.get()).toBe(before);
        expect(t.backend.calls.length).toBe(calls);
        expect(screen.queryByRole('alert')).toBeNull();
    });
});
