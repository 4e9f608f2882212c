// What the screen does when the user acts: async steps over an injected backend and the store.
// Flows may interleave (a menu-open during a job), so each reads the state when it needs it.

import { Channel, type Backend, type CompressProgress, type QueueCommand, type QueueMessage } from './backend';
import { logLine } from './format';
import { defaultOutputName } from './output-name';
import { queued } from './queue-state';
import { queueResolutions } from './resolutions';
import { blocked, crf, isCompressing, type Job } from './state';
import type { Store } from './store';
import { targetBytes } from './target';

export interface Context {
    store: Store;
    backend: Backend;
}

// The bridge rejects with the error text itself; anything else is turned into text.
export function reasonText(reason: unknown): string {
    if (typeof reason === 'string') return reason;
    if (reason instanceof Error) return reason.message;
    return String(reason);
}

// Logging must never hold up or break a flow.
function log({ backend }: Context, tag: string, value?: unknown): void {
    backend.writeLog(logLine(tag, value)).catch(() => {});
}

// A dialog that fails (a path that is not valid UTF-8) says so in the error box: the user chose
// something and must learn why nothing happened.
async function askDialog<T>(ctx: Context, ask: Promise<T | null>, prefix: string): Promise<T | null> {
    try {
        return await ask;
    } catch (reason) {
        const error = reasonText(reason);
        log(ctx, 'dialog-error', error);
        ctx.store.dispatch({ type: 'notice', error: prefix + error });
        return null;
    }
}

// One file chosen goes the way it always went; several go to the queue.
export async function chooseFile(ctx: Context): Promise<void> {
    const chosen = await askDialog(ctx, ctx.backend.openDialog(true), 'Failed to read video: ');
    const paths = typeof chosen === 'string' ? [chosen] : (chosen ?? []);
    if (paths.length) await takeFiles(ctx, paths, paths.length > 1);
}

export const BUSY = 'Several files can be added once this video is compressed';

// Files for the queue, or the one file of the single screen. A queue that is waiting takes every
// file given; one that is finished gives way to a single file, and to several it starts afresh
// (the backend clears it). `refusal` is said when nothing could be taken.
export async function takeFiles(ctx: Context, paths: string[], toQueue: boolean, refusal?: string): Promise<void> {
    const state = ctx.store.get();
    const { queue } = state;
    const open = queued(queue) && queue.status.state !== 'finished';
    if (!open && !toQueue) {
        if (queued(queue)) await queueCall(ctx, 'queue_clear');
        return openFile(ctx, paths[0]);
    }
    if (isCompressing(state)) return notice(ctx, BUSY);
    ctx.store.dispatch({ type: 'queue-taking' });
    const added = await queueCall(ctx, 'queue_add', { paths });
    if (added === 0 && refusal && !queued(ctx.store.get().queue)) notice(ctx, refusal);
}

export const notice = (ctx: Context, error: string) => ctx.store.dispatch({ type: 'notice', error });

// A queue command whose refusal is shown as it is; `quiet` ones (a cancel racing the end) say
// nothing.
function queueCall(ctx: Context, cmd: QueueCommand, args?: object, quiet = false): Promise<unknown> {
    return ctx.backend.queue(cmd, args).catch((reason: unknown) => {
        if (!quiet) notice(ctx, reasonText(reason));
    });
}

// Watched for the page's whole life: a page loaded again gets the running queue back.
export function watchQueue(ctx: Context): void {
    const channel = new Channel<QueueMessage>((message) => ctx.store.dispatch({ type: 'queue-message', message }));
    ctx.backend.queue('queue_watch', { channel }).catch(() => {});
}

const folderOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')));

// "Save to folder": the folder chooser opens at the folder the run started with (the last one
// chosen), else beside the first file; every file goes there.
export async function startQueue(ctx: Context): Promise<void> {
    const state = ctx.store.get();
    const { queue, mode } = state;
    if (!queued(queue) || queueBlocked(state)) return;
    const start = state.base.queueFolder ?? folderOf(queue.rows[0].path);
    const folder = await askDialog(ctx, ctx.backend.folderDialog(start), 'Compression failed: ');
    if (folder == null) return;
    ctx.store.dispatch({ type: 'queue-folder-chosen', folder });
    const bytes = mode === 'size' ? (targetBytes(state.target) ?? 0) : 0;
    // A choice the queue no longer offers (its largest file removed) is no choice.
    const { resolution } = state;
    const offered = queueResolutions(queue.rows).some((c) => c.value === resolution);
    ctx.store.dispatch({ type: 'queue-taking' });
    await queueCall(ctx, 'queue_start', {
        outputFolder: folder,
        mode,
        quality: bytes ? 0 : state.quality,
        targetBytes: bytes,
        resolution: offered ? resolution : 'original',
        preset: 'veryfast',
    });
}

export function queueBlocked({ mode, target }: { mode: string; target: string }): boolean {
    return mode === 'size' && targetBytes(target) == null;
}

export const removeRow = (ctx: Context, id: number) => void queueCall(ctx, 'queue_remove', { id });
export const cancelQueue = (ctx: Context) => void queueCall(ctx, 'queue_cancel', {}, true);
export const skipFile = (ctx: Context) => void queueCall(ctx, 'queue_skip', {}, true);
export const clearQueue = (ctx: Context) => void queueCall(ctx, 'queue_clear');
export const showQueueFolder = (ctx: Context) => void queueCall(ctx, 'queue_show_in_folder');

// What follows the Open dialog's choice; a file dropped on the window takes the same way.
export async function openFile(ctx: Context, path: string): Promise<void> {
    log(ctx, 'file-selected', path);
    ctx.store.dispatch({ type: 'file-chosen', path });
    await ctx.backend.probeVideo(path).then(
        (facts) => {
            log(ctx, 'probe-result', facts);
            ctx.store.dispatch({ type: 'probe-succeeded', path, facts });
        },
        (reason: unknown) => {
            const error = reasonText(reason);
            log(ctx, 'probe-error', error);
            ctx.store.dispatch({ type: 'probe-failed', path, error });
        },
    );
}

export function onJobMessage(ctx: Context, job: Job, message: CompressProgress): void {
    ctx.store.dispatch({ type: 'job-message', jobId: job.id, message });
    if (message.status === 'error') {
        log(ctx, 'compress-error', message.error);
    } else if (message.status === 'done') {
        log(ctx, 'compress-done', message.output_path);
        const output = message.output_path;
        if (typeof output === 'string' && output !== '') {
            ctx.backend.probeVideo(output).then(
                (facts) =>
                    ctx.store.dispatch({
                        type: 'output-size',
                        jobId: job.id,
                        bytes: facts.file_size_bytes,
                        durationSecs: facts.duration_secs,
                    }),
                () => ctx.store.dispatch({ type: 'output-unknown', jobId: job.id }),
            );
            // The look is an addition to the result: the job is done before it arrives, and a
            // check that fails leaves the completion box as it would be without it.
            ctx.backend
                .checkLook({ inputPath: job.path, outputPath: output, resolution: job.resolution ?? 'original' })
                .then((check) => ctx.store.dispatch({ type: 'look-checked', jobId: job.id, check }), () => {});
        }
    }
}

// "Compress Video" and "Compress Again". The job gets the file and settings the Save dialog was
// offered for, and keeps that file's facts for its own figures.
export async function startJob(ctx: Context): Promise<void> {
    const state = ctx.store.get();
    const { selectedPath, facts, quality, resolution, job: last, mode } = state;
    if (!selectedPath || !facts || blocked(state)) return;
    const outputPath = await askDialog(
        ctx,
        ctx.backend.saveDialog(defaultOutputName(facts.file_name)),
        'Compression failed: ',
    );
    if (outputPath == null) return;
    // Aimed at a size or a look, the job's log line and call carry it in place of the quality.
    const bytes = mode === 'size' ? targetBytes(state.target) : null;
    const look = mode === 'look' ? state.look : undefined;
    log(
        ctx,
        'compress-start',
        bytes
            ? { targetBytes: bytes, resolution, outputPath }
            : look
              ? { look, resolution, outputPath }
              : { quality, resolution, crf: crf(quality), outputPath },
    );
    const job: Job = { id: (last?.id ?? 0) + 1, path: selectedPath, facts, resolution, look, outputPath };
    ctx.store.dispatch({ type: 'job-started', job, pass: bytes ? 1 : undefined, search: !!look });
    const channel = new Channel<CompressProgress>((message) => onJobMessage(ctx, job, message));
    const args = {
        inputPath: selectedPath,
        outputPath,
        resolution,
        preset: 'veryfast',
        durationSecs: facts.duration_secs,
        channel,
    };
    try {
        await (bytes
            ? ctx.backend.compressToSize({ ...args, targetBytes: bytes })
            : look
              ? ctx.backend.compressSameLook({ ...args, look })
              : ctx.backend.compressVideo({ ...args, quality }));
    } catch (reason) {
        const error = reasonText(reason);
        log(ctx, 'compress-invoke-error', error);
        ctx.store.dispatch({ type: 'job-invoke-failed', error });
    }
}

// A page loaded while a job runs (the window loads the page again when its process ended) takes
// the job back: its progress and Cancel, then its result, as if this page had started it.
export async function followJob(ctx: Context): Promise<void> {
    let job: Job | null = null;
    const early: CompressProgress[] = [];
    const channel = new Channel<CompressProgress>((message) =>
        job ? onJobMessage(ctx, job, message) : early.push(message),
    );
    const running = await ctx.backend.followJob(channel).catch(() => null);
    if (!running) return;
    log(ctx, 'compress-follow', running.input_path);
    job = {
        id: (ctx.store.get().job?.id ?? 0) + 1,
        path: running.input_path,
        facts: running.info,
        resolution: running.resolution,
        look: running.look,
        outputPath: running.output_path,
    };
    ctx.store.dispatch({ type: 'job-followed', job, running });
    for (const message of early) onJobMessage(ctx, job, message);
}

export async function cancelJob(ctx: Context): Promise<void> {
    log(ctx, 'cancel', '');
    await ctx.backend.cancelCompress().catch(() => {});
    ctx.store.dispatch({ type: 'job-cancelled' });
}

export function showInFolder(ctx: Context, path: string): void {
    ctx.backend.showInFolder(path).catch((reason: unknown) => notice(ctx, reasonText(reason)));
}

export function startOver(ctx: Context): void {
    ctx.store.dispatch({ type: 'start-over' });
}
