import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import type { BackendEvent, CompressProgress } from './backend';
import { startingRecord } from './state';
import { videoInfo } from './testing/fake-backend';
import bridgeMessages from '../../tests/fixtures/bridge_messages.json';
import records from '../../tests/fixtures/records.json';

type Module = typeof import('./backend');
type Host = {
    webkit?: unknown;
    chrome?: unknown;
    __clipsqueeze_receive?: (message: unknown) => void;
};
const host = globalThis as unknown as Host;

// Each test loads the module afresh, as a page load would, with the bridge the shell installed.
async function loadWithGtk() {
    const sent: Record<string, unknown>[] = [];
    host.webkit = {
        messageHandlers: {
            clipsqueeze: {
                postMessage(text: string) {
                    expect(typeof text).toBe('string');
                    sent.push(JSON.parse(text));
                },
            },
        },
    };
    vi.resetModules();
    const backend: Module = await import('./backend');
    const receive = (message: unknown) => host.__clipsqueeze_receive!(message);
    const reply = (value: unknown) => receive({ kind: 'reply', id: sent.at(-1)!.id, ok: true, value });
    return { backend, sent, receive, reply };
}

afterEach(() => {
    delete host.webkit;
    delete host.chrome;
    delete host.__clipsqueeze_receive;
});

describe('commands as the backend receives them', () => {
    test.each([
        ['probeVideo', ['/v/a.mp4'], 'probe_video', { filePath: '/v/a.mp4' }],
        ['cancelCompress', [], 'cancel_compress', {}],
        ['writeLog', ['[cancel] '], 'write_log', { message: '[cancel] ' }],
        ['openDialog', [], 'dialog.open', {
            multiple: false,
            filters: [{ name: 'Video', extensions: ['mp4', 'mkv', 'mov', 'avi', 'webm', 'ts', 'mts', 'm2ts', 'flv'] }],
        }],
        ['saveDialog', ['a_compressed.mp4'], 'dialog.save', {
            defaultPath: 'a_compressed.mp4',
            filters: [{ name: 'Video', extensions: ['mp4'] }],
        }],
    ] as const)('%s', async (method, params, cmd, args) => {
        const { backend, sent, reply } = await loadWithGtk();
        const call = (backend.bridgeBackend[method] as (...a: unknown[]) => Promise<unknown>)(...params);
        expect(sent).toEqual([{ kind: 'invoke', id: 1, cmd, args }]);
        reply('answer');
        await expect(call).resolves.toBe('answer');
    });

    test('compress_video passes its channel as {"channel": id} with camelCase keys', async () => {
        const { backend, sent } = await loadWithGtk();
        const channel = new backend.Channel<CompressProgress>(() => {});
        void backend.bridgeBackend.compressVideo({
            inputPath: '/v/a.mp4',
            outputPath: '/o/a_compressed.mp4',
            quality: 65,
            resolution: 'original',
            preset: 'veryfast',
            durationSecs: 12.5,
            channel,
        });
        expect(sent[0]).toEqual({
            kind: 'invoke',
            id: 1,
            cmd: 'compress_video',
            args: {
                inputPath: '/v/a.mp4',
                outputPath: '/o/a_compressed.mp4',
                quality: 65,
                resolution: 'original',
                preset: 'veryfast',
                durationSecs: 12.5,
                channel: { channel: channel.id },
            },
        });
    });
});

describe('replies', () => {
    test('each reply settles the call with its id, in any order', async () => {
        const { backend, sent, receive } = await loadWithGtk();
        const first = backend.invoke('probe_video', { filePath: 'a' });
        const second = backend.invoke('probe_video', { filePath: 'b' });
        expect(sent.map((m) => m.id)).toEqual([1, 2]);
        receive({ kind: 'reply', id: 2, ok: true, value: 'B' });
        receive({ kind: 'reply', id: 1, ok: false, error: 'Could not determine video duration' });
        await expect(second).resolves.toBe('B');
        await expect(first).rejects.toBe('Could not determine video duration');
    });

    test('a reply as JSON text is understood too; junk and unknown ids are ignored', async () => {
        const { backend, receive } = await loadWithGtk();
        const call = backend.invoke('get_log_path', {});
        receive('not json');
        receive(null);
        receive({ kind: 'reply', id: 99, ok: true, value: 'stray' });
        receive({ kind: 'mystery' });
        receive(JSON.stringify({ kind: 'reply', id: 1, ok: true, value: '/logs/debug.log' }));
        await expect(call).resolves.toBe('/logs/debug.log');
    });

    test('without any bridge a call fails with a text and the module still loads', async () => {
        vi.resetModules();
        const backend: Module = await import('./backend');
        await expect(backend.bridgeBackend.writeLog('x')).rejects.toBe('No backend bridge');
    });
});

describe('channels', () => {
    let loaded: Awaited<ReturnType<typeof loadWithGtk>>;
    beforeEach(async () => {
        loaded = await loadWithGtk();
    });
    const deliver = (channel: number, index: number, message: unknown) =>
        loaded.receive({ kind: 'channel', channel, index, message });

    test('ids increase and messages are handed over strictly in index order', () => {
        const got: unknown[] = [];
        const a = new loaded.backend.Channel((m) => got.push(m));
        const b = new loaded.backend.Channel(() => {});
        expect(b.id).toBe(a.id + 1);
        deliver(a.id, 2, 'third');
        deliver(a.id, 1, 'second');
        expect(got).toEqual([]);
        deliver(a.id, 0, 'first');
        expect(got).toEqual(['first', 'second', 'third']);
        deliver(a.id, 1, 'repeat');
        deliver(a.id, 3, 'fourth');
        expect(got).toEqual(['first', 'second', 'third', 'fourth']);
    });

    test('a message for a channel the page does not hold is dropped', () => {
        const got: unknown[] = [];
        const a = new loaded.backend.Channel((m) => got.push(m));
        deliver(a.id + 50, 0, 'elsewhere');
        expect(got).toEqual([]);
    });
});

describe('events', () => {
    test('listen subscribes, receives events by name, and unlisten ends it once', async () => {
        const { backend, sent, reply, receive } = await loadWithGtk();
        let opened = 0;
        const subscribing = backend.listen('menu-open', () => opened++);
        expect(sent[0]).toEqual({ kind: 'invoke', id: 1, cmd: 'event.listen', args: { event: 'menu-open' } });
        reply(7);
        const unlisten = await subscribing;
        receive({ kind: 'event', event: 'menu-open', payload: null });
        receive({ kind: 'event', event: 'other', payload: null });
        expect(opened).toBe(1);
        unlisten();
        unlisten();
        expect(sent.slice(1)).toEqual([
            { kind: 'invoke', id: 2, cmd: 'event.unlisten', args: { event: 'menu-open', id: 7 } },
        ]);
        receive({ kind: 'event', event: 'menu-open', payload: null });
        expect(opened).toBe(1);
    });

    test('a handler gets the event\'s payload', async () => {
        const { backend, reply, receive } = await loadWithGtk();
        const got: unknown[] = [];
        const subscribing = backend.listen('file-drop', (payload) => got.push(payload));
        reply(3);
        await subscribing;
        receive({ kind: 'event', event: 'file-drop', payload: { count: 1, path: '/v/日本.mp4', folder: false } });
        expect(got).toEqual([{ count: 1, path: '/v/日本.mp4', folder: false }]);
    });

    test('show_in_folder names the path', async () => {
        const { backend, sent } = await loadWithGtk();
        void backend.bridgeBackend.showInFolder('/out/a.mp4');
        expect(sent[0]).toEqual({ kind: 'invoke', id: 1, cmd: 'show_in_folder', args: { path: '/out/a.mp4' } });
    });
});

describe('Windows web view', () => {
    test('posts text and takes messages from its web message events', async () => {
        const posted: string[] = [];
        let onMessage: ((event: { data: unknown }) => void) | undefined;
        host.chrome = {
            webview: {
                postMessage: (text: string) => posted.push(text),
                addEventListener: (type: string, listener: (event: { data: unknown }) => void) => {
                    if (type === 'message') onMessage = listener;
                },
            },
        };
        vi.resetModules();
        const backend: Module = await import('./backend');
        const call = backend.bridgeBackend.probeVideo('C:\\v\\a.mp4');
        expect(JSON.parse(posted[0])).toEqual({
            kind: 'invoke', id: 1, cmd: 'probe_video', args: { filePath: 'C:\\v\\a.mp4' },
        });
        onMessage!({ data: { kind: 'reply', id: 1, ok: false, error: 'Cannot read file: denied' } });
        await expect(call).rejects.toBe('Cannot read file: denied');
    });
});

// The backend's tests read the same files, from the other side: a change on one side only fails
// a test there or here.
describe('what the backend shares with the page', () => {
    test('one message of each kind, as the backend writes and reads them', async () => {
        const { backend, sent, receive } = await loadWithGtk();
        const { invoke, reply_ok, reply_error, channel, event } = bridgeMessages;

        const probed = backend.invoke(invoke.cmd, invoke.args);
        expect(sent[0]).toEqual(invoke);
        receive(reply_ok);
        await expect(probed).resolves.toEqual(reply_ok.value);

        const refused = backend.invoke('nope', {});
        expect(sent[1].id).toBe(reply_error.id);
        receive(reply_error);
        await expect(refused).rejects.toBe(reply_error.error);

        const got: unknown[] = [];
        const job = new backend.Channel((message) => got.push(message));
        expect(job.id).toBe(channel.channel);
        receive(channel);
        expect(got).toEqual([channel.message]);

        let heard = 0;
        const listening = backend.listen(event.event as BackendEvent, () => heard++);
        receive({ kind: 'reply', id: sent.at(-1)!.id, ok: true, value: 1 });
        await listening;
        receive(event);
        expect(heard).toBe(1);
    });

    test('the records have the keys, in order, of the ones the page builds itself', () => {
        expect(Object.keys(videoInfo())).toEqual(Object.keys(records.video_info));
        // Keys the page reads when present but never builds itself.
        const additions: (keyof CompressProgress)[] = ['error_detail', 'pass'];
        for (const message of records.compress_progress) {
            const keys = Object.keys(message);
            expect(Object.keys(startingRecord)).toEqual(
                keys.filter((key) => !additions.includes(key as keyof CompressProgress)),
            );
            expect(keys.filter((key) => !(key in startingRecord))).toEqual(['error_detail']);
        }
    });
});
