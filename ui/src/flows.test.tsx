import { cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test } from 'vitest';
import { Channel } from './backend';
import { chooseFile, startJob } from './flows';
import { isCompressing } from './state';
import { createStore, type Store } from './store';
import { FakeBackend, videoInfo } from './testing/fake-backend';
import { type Screen, settle, setupScreen } from './testing/screen';

afterEach(cleanup);

const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent);
const text = () => document.body.textContent ?? '';
const slider = () => screen.getByRole('slider') as HTMLInputElement;
const select = () => screen.getByRole('combobox') as HTMLSelectElement;

const HOLIDAY = videoInfo();
const PROBED =
    '[probe-result] {"duration_secs":125.4,"codec":"h264","width":1920,"height":1080,' +
    '"file_size_bytes":52428800,"file_name":"holiday.mp4"}';

async function ready(t = setupScreen()) {
    await t.click(/Select a video file/);
    await t.answer('dialog.open', '/videos/holiday.mp4');
    await t.answer('probe_video', HOLIDAY);
    return t;
}

async function compressing(t?: Screen) {
    const s = await ready(t);
    await s.click('Compress Video');
    await s.answer('dialog.save', '/out/holiday_compressed.mp4');
    return s;
}

describe('a whole run', () => {
    test('from file choice to Done and Compress Again', async () => {
        const t = setupScreen();
        expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('ClipSqueeze');
        expect(text()).toContain('Desktop — No size limits');
        expect(text()).toContain('Powered by native ffmpeg — no file size limits, no internet required');
        expect(buttons()).toEqual([
            '📁Select a video fileMP4, MKV, MOV, AVI, WebM, and moreor use File → Open (Ctrl+O)',
        ]);

        await t.click(/Select a video file/);
        expect(t.backend.pendingCommands()).toEqual(['dialog.open']);
        await t.answer('dialog.open', '/videos/holiday.mp4');
        expect(text()).toContain('Reading video info...');
        expect(buttons()).toEqual([]);
        expect(t.backend.calls.at(-1)!.args).toEqual({ filePath: '/videos/holiday.mp4' });

        await t.answer('probe_video', HOLIDAY);
        const heading = screen.getByRole('heading', { level: 2 });
        expect(heading.textContent).toBe('holiday.mp4');
        expect(heading.title).toBe('holiday.mp4');
        const facts = [...document.querySelectorAll('.facts > div')].map((d) => d.textContent);
        expect(facts).toEqual(['Size50.0 MB', 'Duration2:05', 'Resolution1920×1080', 'Codech264']);
        expect(text()).toContain('Quality: 65%(CRF 30)');
        expect(text()).toContain('Smallest fileBest quality');
        expect([...select().options].map((o) => o.textContent)).toEqual([
            'Original (1920×1080)', '1080p', '720p', '480p', '360p',
        ]);
        expect(buttons()).toEqual(['Change file', 'Compress Video']);

        fireEvent.input(slider(), { target: { value: '80' } });
        fireEvent.change(select(), { target: { value: '720' } });
        await settle();
        expect(text()).toContain('Quality: 80%(CRF 25)');
        expect(select().value).toBe('720');

        await t.click('Compress Video');
        expect(t.backend.peek('dialog.save')!.args).toEqual({ defaultPath: 'holiday_compressed.mp4' });
        await t.answer('dialog.save', '/out/holiday_compressed.mp4');

        const job = t.backend.calls.find((c) => c.cmd === 'compress_video')!;
        const { channel, ...args } = job.args as Record<string, unknown>;
        expect(args).toEqual({
            inputPath: '/videos/holiday.mp4',
            outputPath: '/out/holiday_compressed.mp4',
            quality: 80,
            resolution: '720',
            preset: 'veryfast',
            durationSecs: 125.4,
        });
        expect(channel).toBeInstanceOf(Channel);
        expect(buttons()).toEqual(['Cancel']);
        expect(slider().disabled).toBe(true);
        expect(select().disabled).toBe(true);
        expect(text()).toContain('Compressing (H.264 re-encoding)...');
        expect(text()).toContain('0%');
        expect(document.querySelector('.progress-speed')).toBeNull();

        await t.send({ status: 'compressing', progress: 0.5, speed: '2.13x', out_time_secs: 62.7 });
        expect((document.querySelector('.fill') as HTMLElement).style.width).toBe('50%');
        expect(document.querySelector('.progress-percent')!.textContent).toBe('50%');
        expect(document.querySelector('.progress-speed')!.textContent).toBe('2.13x');

        await t.send({ status: 'done', progress: 1, speed: '2.2x', out_time_secs: 125.4, output_path: '/out/holiday_compressed.mp4' });
        expect(text()).toContain('Complete!');
        expect(text()).toContain('Compression complete!');
        expect(document.querySelector('.success-path')!.textContent).toBe('/out/holiday_compressed.mp4');
        expect(document.querySelector('.success-sizes')).toBeNull();
        expect(screen.queryByRole('slider')).toBeNull();
        expect(buttons()).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);

        expect(t.backend.peek('probe_video')!.args).toEqual({ filePath: '/out/holiday_compressed.mp4' });
        await t.answer('probe_video', videoInfo({ file_size_bytes: 20971520 }));
        expect(document.querySelector('.success-sizes')!.textContent).toBe('50.0 MB → 20.0 MB(60% smaller)');
        expect(document.querySelector('.saving')).not.toBeNull();

        await t.answer('compress_video', null);
        expect(buttons()).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);

        await t.click('Compress Again');
        expect(t.backend.peek('dialog.save')!.args).toEqual({ defaultPath: 'holiday_compressed.mp4' });
        await t.answer('dialog.save', '/out/again.mp4');
        const second = t.backend.calls.filter((c) => c.cmd === 'compress_video')[1];
        expect(second.args).toMatchObject({ quality: 80, resolution: '720', outputPath: '/out/again.mp4' });
        expect(buttons()).toEqual(['Cancel']);
        expect(document.querySelector('.success-box')).toBeNull();

        expect(t.backend.log).toEqual([
            '[file-selected] /videos/holiday.mp4',
            PROBED,
            '[compress-start] {"quality":80,"resolution":"720","crf":25,"outputPath":"/out/holiday_compressed.mp4"}',
            '[compress-done] /out/holiday_compressed.mp4',
            '[compress-start] {"quality":80,"resolution":"720","crf":25,"outputPath":"/out/again.mp4"}',
        ]);
        // The size probe of the output file is not a file choice: it is not logged.
        expect(t.backend.commands().filter((c) => c === 'probe_video')).toHaveLength(2);
    });

    test('"New File" and "Change file" start over with quality 65 and "original"', async () => {
        for (const button of ['New File', 'Change file']) {
            const t = await compressing();
            fireEvent.input(slider(), { target: { value: '30' } });
            await t.send({ status: 'done', progress: 1, output_path: '/out/x.mp4' });
            await t.click(button);
            expect(t.store.get()).toMatchObject({ selectedPath: null, facts: null, quality: 65, resolution: 'original', progress: null });
            expect(buttons()).toEqual([expect.stringContaining('Select a video file')]);
            cleanup();
        }
    });
});

describe('failures', () => {
    test('a failed probe shows the prefixed error and the picker again', async () => {
        const t = setupScreen();
        await t.click(/Select a video file/);
        await t.answer('dialog.open', '/videos/missing.mp4');
        await t.fail('probe_video', 'Could not determine video duration');
        expect(screen.getByRole('alert').textContent).toBe('Failed to read video: Could not determine video duration');
        expect(buttons()).toEqual([expect.stringContaining('Select a video file')]);
        expect(t.store.get().selectedPath).toBe('/videos/missing.mp4');
        expect(t.backend.log).toEqual([
            '[file-selected] /videos/missing.mp4',
            '[probe-error] Could not determine video duration',
        ]);

        // The next choice clears the error box.
        await t.click(/Select a video file/);
        await t.answer('dialog.open', '/videos/holiday.mp4');
        expect(screen.queryByRole('alert')).toBeNull();
    });

    test('a failed compress_video call returns to Ready with "Compression failed: "', async () => {
        const t = await compressing();
        await t.fail('compress_video', 'Failed to spawn ffmpeg: No such file or directory');
        expect(screen.getByRole('alert').textContent).toBe(
            'Compression failed: Failed to spawn ffmpeg: No such file or directory',
        );
        expect(buttons()).toEqual(['Change file', 'Compress Video']);
        expect(slider().disabled).toBe(false);
        expect(document.querySelector('.progress')).toBeNull();
        expect(t.backend.log.at(-1)).toBe('[compress-invoke-error] Failed to spawn ffmpeg: No such file or directory');
    });

    test('an "error" message shows its text unprefixed and returns to Ready', async () => {
        const t = await compressing();
        await t.send({ status: 'compressing', progress: 0.3, speed: '1x' });
        await t.send({ status: 'error', error: 'ffmpeg exited with code 1' });
        expect(screen.getByRole('alert').textContent).toBe('ffmpeg exited with code 1');
        expect(buttons()).toEqual(['Change file', 'Compress Video']);
        expect(document.querySelector('.progress')).toBeNull();
        expect(t.backend.log.at(-1)).toBe('[compress-error] ffmpeg exited with code 1');

        // Starting again clears the error box.
        await t.click('Compress Video');
        await t.answer('dialog.save', '/out/b.mp4');
        expect(screen.queryByRole('alert')).toBeNull();
    });

    test('failing log writes change nothing', async () => {
        const t = setupScreen();
        t.backend.logFails = true;
        await ready(t);
        expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('holiday.mp4');
        expect(t.backend.log).toHaveLength(2);
    });
});

describe('cancel', () => {
    test('before the job\'s error message arrives', async () => {
        const t = await compressing();
        await t.send({ status: 'compressing', progress: 0.4, speed: '1.5x' });
        await t.click('Cancel');
        expect(t.backend.log.at(-1)).toBe('[cancel] ');
        expect(buttons()).toEqual(['Cancel']);
        await t.fail('cancel_compress', 'No compression process running');
        expect(buttons()).toEqual(['Change file', 'Compress Video']);
        expect(document.querySelector('.progress')).toBeNull();
        expect(screen.queryByRole('alert')).toBeNull();

        await t.send({ status: 'error', error: 'ffmpeg was killed' });
        expect(screen.getByRole('alert').textContent).toBe('ffmpeg was killed');
        expect(buttons()).toEqual(['Change file', 'Compress Video']);
        expect(t.backend.log.slice(-2)).toEqual(['[cancel] ', '[compress-error] ffmpeg was killed']);
    });

    test('after the job\'s error message arrived', async () => {
        const t = await compressing();
        await t.click('Cancel');
        await t.send({ status: 'error', error: 'ffmpeg was killed' });
        await t.answer('cancel_compress', null);
        await t.answer('compress_video', null);
        expect(screen.getByRole('alert').textContent).toBe('ffmpeg was killed');
        expect(buttons()).toEqual(['Change file', 'Compress Video']);
        expect(document.querySelector('.progress')).toBeNull();
    });
});

describe('menu-open', () => {
    test('during a job loads the new file while the job goes on', async () => {
        const t = await compressing();
        await t.send({ status: 'compressing', progress: 0.2, speed: '1x' });
        t.backend.emit('menu-open');
        await t.answer('dialog.open', '/videos/other.mkv');
        expect(text()).toContain('Reading video info...');
        // Cancel stays within reach while the other file loads.
        expect(buttons()).toEqual(['Cancel']);
        expect(isCompressing(t.store.get())).toBe(true);

        await t.answer('probe_video', videoInfo({ file_name: 'other.mkv', width: 1280, height: 720, file_size_bytes: 1000 }));
        expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('other.mkv');
        expect(buttons()).toEqual(['Cancel']);
        expect(slider().disabled).toBe(true);

        await t.send({ status: 'compressing', progress: 0.6, speed: '1x' });
        expect(document.querySelector('.progress-percent')!.textContent).toBe('60%');
        // The progress says whose it is, since the facts above are the other file's.
        expect(document.querySelector('.job-source')!.textContent).toBe('Source: holiday.mp4');
        await t.send({ status: 'done', progress: 1, output_path: '/out/holiday_compressed.mp4' });
        expect(buttons()).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);
        await t.answer('probe_video', videoInfo({ file_size_bytes: 400 }));
        // The job's own input against its output, never the file chosen meanwhile.
        expect(document.querySelector('.success-sizes')!.textContent).toBe('50.0 MB → 400 B(100% smaller)');
        expect(t.backend.log.filter((l) => l.startsWith('[file-selected]'))).toEqual([
            '[file-selected] /videos/holiday.mp4',
            '[file-selected] /videos/other.mkv',
        ]);
    });

    test('a probe that finishes after a newer choice does not overwrite it', async () => {
        const t = setupScreen();
        t.backend.emit('menu-open');
        await t.answer('dialog.open', '/videos/slow.mp4');
        t.backend.emit('menu-open');
        await t.answer('dialog.open', '/videos/fast.mp4');
        const [slow, fast] = t.backend.calls.filter((c) => c.cmd === 'probe_video');
        fast.resolve(videoInfo({ file_name: 'fast.mp4' }));
        await settle();
        slow.resolve(videoInfo({ file_name: 'slow.mp4' }));
        await settle();
        expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('fast.mp4');
        expect(t.store.get().selectedPath).toBe('/videos/fast.mp4');
    });

    test('the subscription ends when the screen is torn down', async () => {
        const t = setupScreen();
        await settle();
        expect(t.backend.listenerCount('menu-open')).toBe(1);
        t.view.unmount();
        // Effect clean-ups run after the unmount has returned.
        await settle();
        expect(t.backend.listenerCount('menu-open')).toBe(0);
    });
});

describe('dialogs', () => {
    test('a cancelled Open dialog changes nothing', async () => {
        const t = await ready();
        const before = t.store.get();
        t.backend.emit('menu-open');
        await t.answer('dialog.open', null);
        expect(t.store.get()).toBe(before);
        expect(t.backend.log).toEqual(['[file-selected] /videos/holiday.mp4', PROBED]);
        expect(t.backend.pendingCommands()).toEqual([]);
    });

    test('a cancelled Save dialog starts no job', async () => {
        const t = await ready();
        const before = t.store.get();
        await t.click('Compress Video');
        await t.answer('dialog.save', null);
        expect(t.store.get()).toBe(before);
        expect(t.backend.commands()).not.toContain('compress_video');
        expect(t.backend.log).toHaveLength(2);
    });

    test.each([
        ['Open', (ctx: { store: Store; backend: FakeBackend }) => chooseFile(ctx), 'dialog.open', 'Failed to read video: '],
        ['Save', (ctx: { store: Store; backend: FakeBackend }) => startJob(ctx), 'dialog.save', 'Compression failed: '],
    ])('a failing %s dialog shows why in the error box and goes no further', async (_name, flow, cmd, prefix) => {
        const backend = new FakeBackend();
        const store = createStore({ ...createStore().get(), selectedPath: '/v/a.mp4', facts: HOLIDAY });
        const before = store.get();
        const running = flow({ store, backend });
        backend.take(cmd).reject('path contains invalid UTF-8 characters');
        await running;
        expect(store.get()).toEqual({ ...before, error: `${prefix}path contains invalid UTF-8 characters` });
        expect(backend.log).toEqual(['[dialog-error] path contains invalid UTF-8 characters']);
        expect(backend.pendingCommands()).toEqual([]);
    });

    test('the failing Save dialog\'s text is on screen in Ready', async () => {
        const t = await ready();
        await t.click('Compress Video');
        await t.fail('dialog.save', 'path contains invalid UTF-8 characters');
        expect(screen.getByRole('alert').textContent).toBe('Compression failed: path contains invalid UTF-8 characters');
        expect(buttons()).toEqual(['Change file', 'Compress Video']);
    });
});

describe('a job keeps its own input', () => {
    test('a non-video chosen during a job leaves Cancel, which still cancels', async () => {
        const t = await compressing();
        t.backend.emit('menu-open');
        await t.answer('dialog.open', '/docs/notes.txt');
        await t.fail('probe_video', 'Could not determine video duration');
        expect(screen.getByRole('alert').textContent).toBe('Failed to read video: Could not determine video duration');
        expect(buttons()).toEqual([expect.stringContaining('Select a video file'), 'Cancel']);
        await t.click('Cancel');
        await t.answer('cancel_compress', null);
        await t.send({ status: 'error', error: 'ffmpeg exited with code 1' });
        expect(screen.getByRole('alert').textContent).toBe('ffmpeg exited with code 1');
        expect(buttons()).toEqual([expect.stringContaining('Select a video file')]);
    });

    test('the size probe of an earlier job never lands on the next one', async () => {
        const t = await compressing();
        await t.send({ status: 'done', progress: 1, output_path: '/out/first.mp4' });
        const firstProbe = t.backend.take('probe_video');
        await t.click('Compress Again');
        await t.answer('dialog.save', '/out/second.mp4');
        await t.send({ status: 'done', progress: 1, output_path: '/out/second.mp4' });
        firstProbe.resolve(videoInfo({ file_size_bytes: 1 }));
        await settle();
        expect(document.querySelector('.success-sizes')).toBeNull();
        await t.answer('probe_video', videoInfo({ file_size_bytes: 26214400 }));
        expect(document.querySelector('.success-sizes')!.textContent).toBe('50.0 MB → 25.0 MB(50% smaller)');
    });

    test('without another file chosen the progress names no source', async () => {
        await compressing();
        expect(document.querySelector('.job-source')).toBeNull();
    });
});

describe('what the completion and error boxes add', () => {
    test.each([
        ['an output 18 s long from 60 s', 18, 'The new file is 0:18 long; the original is 1:00'],
        ['an output 1 s short', 59, null],
    ])('%s', async (_name, outputSecs, warning) => {
        const t = setupScreen();
        await t.click(/Select a video file/);
        await t.answer('dialog.open', '/videos/a.mp4');
        await t.answer('probe_video', videoInfo({ duration_secs: 60 }));
        await t.click('Compress Video');
        await t.answer('dialog.save', '/out/a_compressed.mp4');
        await t.send({ status: 'done', progress: 1, output_path: '/out/a_compressed.mp4' });
        await t.answer('probe_video', videoInfo({ duration_secs: outputSecs, file_size_bytes: 2097152 }));
        const box = document.querySelector('.success-box')!;
        expect(box.querySelector('.success-title')!.textContent).toBe('Compression complete!');
        expect(box.querySelector('.success-sizes')!.textContent).toBe('50.0 MB → 2.0 MB(96% smaller)');
        expect(box.querySelector('.short-result')?.textContent ?? null).toBe(warning);
    });

    test.each([
        ['the name chosen', '/out/a_compressed.mp4', null],
        ['a name another program took meanwhile', '/out/a_compressed (2).mp4',
            'Another file took the name a_compressed.mp4 meanwhile; saved as a_compressed (2).mp4'],
    ])('done under %s: the box says the name it got', async (_name, saved, note) => {
        const t = setupScreen();
        await t.click(/Select a video file/);
        await t.answer('dialog.open', '/videos/a.mp4');
        await t.answer('probe_video', videoInfo());
        await t.click('Compress Video');
        await t.answer('dialog.save', '/out/a_compressed.mp4');
        await t.send({ status: 'done', progress: 1, output_path: saved });
        expect(document.querySelector('.success-path')!.textContent).toBe(saved);
        expect(document.querySelector('.name-taken')?.textContent ?? null).toBe(note);
        expect(t.backend.peek('probe_video')!.args).toEqual({ filePath: saved });
    });

    test('an error detail stands under the unchanged error text', async () => {
        const t = await compressing();
        await t.send({ status: 'error', error: 'ffmpeg exited with code 1', error_detail: 'No space left on device' });
        const alert = screen.getByRole('alert');
        expect(alert.firstChild!.textContent).toBe('ffmpeg exited with code 1');
        expect(alert.querySelector('.error-detail')!.textContent).toBe('No space left on device');
        expect(t.backend.log.at(-1)).toBe('[compress-error] ffmpeg exited with code 1');
    });

    test('an error without detail shows the text alone', async () => {
        const t = await compressing();
        await t.click('Cancel');
        await t.answer('cancel_compress', null);
        await t.send({ status: 'error', error: 'ffmpeg exited with code 1', error_detail: null });
        expect(screen.getByRole('alert').textContent).toBe('ffmpeg exited with code 1');
        expect(document.querySelector('.error-detail')).toBeNull();
    });
});

describe('job messages', () => {
    test('a message after a final one is handled like any other', async () => {
        const t = await compressing();
        await t.send({ status: 'error', error: 'first' });
        await t.send({ status: 'done', progress: 1, output_path: '/out/late.mp4' });
        expect(buttons()).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);
        expect(document.querySelector('.success-path')!.textContent).toBe('/out/late.mp4');

        await t.send({ status: 'compressing', progress: 0.1, speed: '' });
        // Neither compressing nor done: Ready again, the progress card hidden.
        expect(buttons()).toEqual(['Change file', 'Compress Video']);
        expect(document.querySelector('.progress')).toBeNull();
        expect(t.backend.log.slice(-2)).toEqual(['[compress-error] first', '[compress-done] /out/late.mp4']);
    });

    test.each([[''], [null]])('"done" with output_path %j: Done without completion box or size probe', async (output) => {
        const t = await compressing();
        await t.send({ status: 'done', progress: 1, output_path: output });
        expect(buttons()).toEqual(['Change file', 'Compress Again', 'New File']);
        expect(text()).toContain('Complete!');
        expect(document.querySelector('.success-box')).toBeNull();
        expect(t.backend.pendingCommands()).toEqual(['compress_video']);
    });

    test('a failed size probe leaves the completion box without its size line', async () => {
        const t = await compressing();
        await t.send({ status: 'done', progress: 1, output_path: '/out/x.mp4' });
        await t.fail('probe_video', 'Cannot read file: gone');
        expect(document.querySelector('.success-box')).not.toBeNull();
        expect(document.querySelector('.success-sizes')).toBeNull();
        expect(t.backend.log.at(-1)).toBe('[compress-done] /out/x.mp4');
    });

    test('an output as large as the input gets the larger-file notice', async () => {
        const t = await compressing();
        await t.send({ status: 'done', progress: 1, output_path: '/out/x.mp4' });
        await t.answer('probe_video', videoInfo({ file_size_bytes: HOLIDAY.file_size_bytes }));
        expect(document.querySelector('.success-sizes')!.textContent).toBe(
            '50.0 MB → 50.0 MB(file got larger — try lower quality)',
        );
        expect(document.querySelector('.larger')).not.toBeNull();
    });
});

describe('settings', () => {
    test('quality survives a new file choice; resolution does not', async () => {
        const t = await ready();
        fireEvent.input(slider(), { target: { value: '40' } });
        fireEvent.change(select(), { target: { value: '480' } });
        t.backend.emit('menu-open');
        await t.answer('dialog.open', '/videos/b.mp4');
        await t.answer('probe_video', videoInfo({ width: 640, height: 480, file_name: 'b.mp4' }));
        expect(slider().value).toBe('40');
        expect(select().value).toBe('original');
        expect([...select().options].map((o) => o.textContent)).toEqual(['Original (640×480)', '480p', '360p']);
    });

    test('a file without a video stream shows 0×0 and only the original choice', async () => {
        const t = setupScreen();
        await t.click(/Select a video file/);
        await t.answer('dialog.open', '/music/song.mp4');
        await t.answer('probe_video', videoInfo({ codec: 'unknown', width: 0, height: 0, file_name: 'song.mp4' }));
        expect(text()).toContain('Resolution0×0');
        expect(text()).toContain('Codecunknown');
        expect([...select().options].map((o) => o.textContent)).toEqual(['Original (0×0)']);
    });
});

// The window loads the page again when its process ends; a job still running is taken back.
describe('a page loaded during a job', () => {
    const running = (overrides = {}) => ({
        input_path: '/videos/holiday.mp4',
        output_path: '/out/holiday_compressed.mp4',
        quality: 80,
        target_bytes: null,
        resolution: '720',
        preset: 'veryfast',
        duration_secs: 125.4,
        info: HOLIDAY,
        ...overrides,
    });
    const follow = async (job: ReturnType<typeof running> | null) => {
        const backend = new FakeBackend();
        backend.running = job;
        const t = setupScreen(backend);
        // The bridge delivers the job's last message before follow_job's reply.
        backend.followChannel!.onmessage({
            status: 'compressing', progress: 0.5, speed: '2x', out_time_secs: 62.7, error: null, output_path: null,
        });
        await settle();
        return t;
    };

    test('shows the job where it is, with its settings and Cancel, and its result', async () => {
        const t = await follow(running());
        expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('holiday.mp4');
        expect(document.querySelector('.progress-percent')!.textContent).toBe('50%');
        expect(document.querySelector('.progress-speed')!.textContent).toBe('2x');
        expect(buttons()).toEqual(['Cancel']);
        expect(text()).toContain('Quality: 80%(CRF 25)');
        expect(select().value).toBe('720');
        expect(t.backend.log).toEqual(['[compress-follow] /videos/holiday.mp4']);

        t.backend.followChannel!.onmessage({
            status: 'done', progress: 1, speed: '2x', out_time_secs: 125.4, error: null,
            output_path: '/out/holiday_compressed.mp4',
        });
        await settle();
        await t.answer('probe_video', videoInfo({ file_size_bytes: 20971520 }));
        expect(document.querySelector('.success-sizes')!.textContent).toBe('50.0 MB → 20.0 MB(60% smaller)');
        expect(buttons()).toEqual(['Change file', 'Show in folder', 'Compress Again', 'New File']);
    });

    test('a job aimed at a size comes back in that mode, and its Cancel cancels it', async () => {
        const t = await follow(running({ quality: null, target_bytes: 26214400 }));
        expect((screen.getByRole('radio', { name: 'Target size' }) as HTMLInputElement).checked).toBe(true);
        expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('25');
        await t.click('Cancel');
        expect(t.backend.commands()).toEqual(['cancel_compress']);
    });

    test('with no job running the page starts as ever', async () => {
        const t = await follow(null);
        expect(buttons()).toEqual([expect.stringContaining('Select a video file')]);
        expect(t.backend.log).toEqual([]);
    });
});
