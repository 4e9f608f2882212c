// The whole screen as a screen reader and a keyboard meet it: roles and values, the announcement,
// and where the focus lands.
import { cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test } from 'vitest';
import { compressingScreen, readyScreen, settle, setupScreen } from './testing/screen';
import { videoInfo } from './testing/fake-backend';

afterEach(cleanup);

const focused = () => document.activeElement?.textContent ?? null;
const spoken = () => screen.getByRole('status').textContent;

describe('roles and names', () => {
    test('the facts are term and value pairs, the controls named for what they do', async () => {
        await readyScreen();
        const pairs = [...document.querySelectorAll('dl.facts > div')].map((pair) =>
            [...pair.children].map((e) => `${e.tagName}:${e.textContent}`).join(' '),
        );
        expect(pairs).toEqual(['DT:Size DD:50.0 MB', 'DT:Duration DD:2:05', 'DT:Resolution DD:1920×1080', 'DT:Codec DD:h264']);
        const slider = screen.getByRole('slider', { name: 'Quality' });
        expect(slider.getAttribute('aria-valuetext')).toBe('65 percent, CRF 30');
        fireEvent.input(slider, { target: { value: '100' } });
        expect(slider.getAttribute('aria-valuetext')).toBe('100 percent, CRF 18');
        expect(screen.getByRole('radiogroup', { name: 'Compress by' })).toBeTruthy();
        expect(screen.getByRole('combobox', { name: 'Resolution' })).toBeTruthy();
    });

    test('the file picker is named by its words, not its symbol', () => {
        setupScreen();
        expect(screen.getByRole('button', { name: /^Select a video file/ }).textContent).toMatch(/^📁/);
    });

    test('the typed target size names its unit and points at what holds it back', async () => {
        await readyScreen();
        fireEvent.click(screen.getByRole('radio', { name: 'Target size' }));
        await settle();
        const typed = screen.getByRole('textbox', { name: 'Target size in MB' });
        expect(screen.getByRole('group', { name: 'Target size' }).contains(typed)).toBe(true);
        fireEvent.input(typed, { target: { value: '' } });
        expect(typed.getAttribute('aria-invalid')).toBe('true');
        expect(document.getElementById(typed.getAttribute('aria-describedby')!)!.textContent).toBe('Type a size in MB');
        fireEvent.input(typed, { target: { value: '10' } });
        expect(typed.getAttribute('aria-invalid')).toBe('false');
        expect(typed.hasAttribute('aria-describedby')).toBe(false);
    });
});

describe('a job as a screen reader follows it', () => {
    test('the bar, the announcements and the focus from start to Done', async () => {
        const t = await compressingScreen();
        expect(focused()).toBe('Cancel');
        expect(spoken()).toBe('Compression started');
        const bar = screen.getByRole('progressbar', { name: 'Compression progress' });
        // 0 to 100 is a progress bar's range unless it says otherwise.
        expect(['aria-valuemin', 'aria-valuemax', 'aria-valuenow'].map((a) => bar.getAttribute(a))).toEqual([null, null, '0']);
        await t.send({ status: 'compressing', progress: 0.45, speed: '2x', out_time_secs: 56 });
        expect(bar.getAttribute('aria-valuenow')).toBe('45');
        expect(bar.getAttribute('aria-valuetext')).toBe('45 percent');
        expect(document.querySelector('.progress-percent')!.getAttribute('aria-hidden')).toBe('true');

        await t.send({ status: 'done', progress: 1, speed: '2x', out_time_secs: 125.4, output_path: '/out/holiday_compressed.mp4' });
        expect(focused()).toBe('Show in folder');
        expect(spoken()).toBe('Compression started');
        await t.answer('probe_video', videoInfo({ file_size_bytes: 20971520 }));
        expect(spoken()).toBe('Compression complete! 50.0 MB to 20.0 MB (60% smaller)');
        expect(focused()).toBe('Show in folder');

        await t.click('New File');
        expect(document.activeElement).toBe(document.querySelector('.picker'));
        expect(spoken()).toBe('');
    });

    test('an error takes the focus; a cancel gives it to Compress Video', async () => {
        const t = await compressingScreen();
        await t.send({ status: 'error', error: 'ffmpeg exited with code 1' });
        expect(document.activeElement).toBe(screen.getByRole('alert'));
        await t.click('Compress Video');
        await t.answer('dialog.save', '/out/again.mp4');
        await t.click('Cancel');
        await t.answer('cancel_compress', null);
        expect(focused()).toBe('Compress Video');
        expect(spoken()).toBe('Compression cancelled');
    });

    test('done without a file to show: Compress Again', async () => {
        const t = await compressingScreen();
        await t.send({ status: 'done', progress: 1, speed: '', out_time_secs: 125.4, output_path: null });
        expect(focused()).toBe('Compress Again');
        expect(spoken()).toBe('Compression complete!');
    });

    test('a file read puts the focus on its name; one not read, on why', async () => {
        const t = await readyScreen();
        expect(document.activeElement).toBe(screen.getByRole('heading', { level: 2 }));
        await t.click('Change file');
        await t.click(/Select a video file/);
        await t.answer('dialog.open', '/v/notes.txt');
        await t.fail('probe_video', 'Could not determine video duration');
        expect(document.activeElement).toBe(screen.getByRole('alert'));
    });
});
