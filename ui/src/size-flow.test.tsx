import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, expect, test } from 'vitest';
import { createStore } from './store';
import { FakeBackend, videoInfo } from './testing/fake-backend';
import { App } from './view';

afterEach(cleanup);

const MB = 1048576;
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
const text = () => document.body.textContent ?? '';
const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent);
const radios = () =>
    (screen.queryAllByRole('radio') as HTMLInputElement[]).map((r) => `${r.parentElement!.textContent}${r.checked ? '*' : ''}`);
const status = () => document.querySelector('.progress-status')!.textContent;

async function ready(bytes = 30 * MB) {
    const backend = new FakeBackend();
    render(<App store={createStore()} backend={backend} />);
    const answer = async (cmd: string, value: unknown) => {
        backend.take(cmd).resolve(value);
        await settle();
    };
    const click = async (name: string | RegExp, role = 'button') => {
        fireEvent.click(screen.getByRole(role, { name }));
        await settle();
    };
    await click(/Select a video file/);
    await answer('dialog.open', '/videos/holiday.mp4');
    await answer('probe_video', videoInfo({ file_size_bytes: bytes }));
    return { backend, answer, click };
}

test('a job aimed at a size: choice, call, log, passes, done', async () => {
    const t = await ready();
    expect(radios()).toEqual(['Quality*', 'Target size', 'Same look']);
    expect(text()).toContain('Quality: 65%(CRF 30)');

    await t.click('Target size', 'radio');
    expect(radios()).toEqual(['Quality', 'Target size*', 'Same look', '8 MB', '10 MB', '25 MB*', '50 MB', '100 MB', '500 MB']);
    expect(screen.queryByRole('slider')).toBeNull();
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('25');
    expect(buttons()).toEqual(['Change file', 'Compress Video']);

    await t.click('10 MB', 'radio');
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('10');
    fireEvent.input(screen.getByRole('textbox'), { target: { value: '9.5' } });
    await settle();
    expect(radios()).not.toContain('10 MB*');

    await t.click('Compress Video');
    await t.answer('dialog.save', '/out/holiday_compressed.mp4');
    const { channel, ...args } = t.backend.calls.find((c) => c.cmd === 'compress_to_size')!.args as Record<string, unknown>;
    expect(args).toEqual({
        inputPath: '/videos/holiday.mp4',
        outputPath: '/out/holiday_compressed.mp4',
        targetBytes: 9961472,
        resolution: 'original',
        preset: 'veryfast',
        durationSecs: 125.4,
    });
    expect(channel).toBeDefined();
    expect(t.backend.commands()).not.toContain('compress_video');
    expect(status()).toBe('Pass 1 of 2: analysing...');
    expect(screen.getAllByRole('radio').every((r) => (r as HTMLButtonElement).disabled)).toBe(true);
    expect((screen.getByRole('textbox') as HTMLInputElement).disabled).toBe(true);

    t.backend.send({ status: 'compressing', progress: 0.2, speed: '5x', pass: 1 });
    await settle();
    expect(status()).toBe('Pass 1 of 2: analysing...');
    expect(document.querySelector('.progress-percent')!.textContent).toBe('20%');
    t.backend.send({ status: 'compressing', progress: 0.7, speed: '2x', pass: 2 });
    await settle();
    expect(status()).toBe('Pass 2 of 2: compressing...');
    t.backend.send({ status: 'compressing', progress: 0.55, speed: '2x', pass: 3 });
    await settle();
    expect(status()).toBe('Pass 2 of 2, once more to fit...');
    t.backend.send({ status: 'done', progress: 1, output_path: '/out/holiday_compressed.mp4' });
    await settle();
    expect(status()).toBe('Complete!');
    expect(text()).toContain('Compression complete!');
    await t.answer('probe_video', videoInfo({ file_size_bytes: 9 * MB }));
    expect(document.querySelector('.success-sizes')!.textContent).toBe('30.0 MB → 9.0 MB(70% smaller)');

    expect(t.backend.log.slice(2)).toEqual([
        '[compress-start] {"targetBytes":9961472,"resolution":"original","outputPath":"/out/holiday_compressed.mp4"}',
        '[compress-done] /out/holiday_compressed.mp4',
    ]);
});

test('a target the file already meets, or no number, keeps the job from starting', async () => {
    const t = await ready(9 * MB);
    await t.click('Target size', 'radio');
    // Below every preset: the smallest is offered, and it is already too large.
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('8');
    expect(text()).not.toContain('already');
    await t.click('10 MB', 'radio');
    expect(document.querySelector('.target-notice')!.textContent).toBe('The video is already 9.0 MB: choose a smaller target');
    const compress = screen.getByRole('button', { name: 'Compress Video' }) as HTMLButtonElement;
    expect(compress.disabled).toBe(true);
    fireEvent.click(compress);
    await settle();
    fireEvent.input(screen.getByRole('textbox'), { target: { value: '' } });
    await settle();
    expect(document.querySelector('.target-notice')!.textContent).toBe('Type a size in MB');
    expect(compress.disabled).toBe(true);
    expect(t.backend.pendingCommands()).toEqual([]);

    // Back to Quality: nothing blocks, and the quality job runs as it always did.
    await t.click('Quality', 'radio');
    expect(document.querySelector('.target-notice')).toBeNull();
    expect(compress.disabled).toBe(false);
    await t.click('Compress Video');
    await t.answer('dialog.save', '/out/q.mp4');
    expect(t.backend.pendingCommands()).toEqual(['compress_video']);
    expect(t.backend.log.at(-1)).toBe('[compress-start] {"quality":65,"resolution":"original","crf":30,"outputPath":"/out/q.mp4"}');
});

test('a refused target reads as any failed call', async () => {
    const t = await ready(400 * MB);
    await t.click('Target size', 'radio');
    await t.click('8 MB', 'radio');
    await t.click('Compress Video');
    await t.answer('dialog.save', '/out/h.mp4');
    t.backend.take('compress_to_size').reject('Target too small for a 2:05 video: choose at least 12 MB');
    await settle();
    expect(document.querySelector('.error-box')!.textContent).toBe(
        'Compression failed: Target too small for a 2:05 video: choose at least 12 MB',
    );
    expect(buttons()).toEqual(['Change file', 'Compress Video']);
    expect(t.backend.log.at(-1)).toBe('[compress-invoke-error] Target too small for a 2:05 video: choose at least 12 MB');
});
