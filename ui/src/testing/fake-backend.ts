// A backend the tests drive by hand: every call waits until the test answers it.

import type {
    Backend,
    BackendEvent,
    Channel,
    CompressArgs,
    CompareArgs,
    CompareFrames,
    CompressProgress,
    EstimateArgs,
    LookArgs,
    LookCheck,
    RunningJob,
    QueueCommand,
    QueueMessage,
    QueueRow,
    QueueStatus,
    SizeArgs,
    SizeEstimate,
    StoredSettings,
    VideoInfo,
} from '../backend';

export interface Call {
    cmd: string;
    args: unknown;
    resolve(value: unknown): void;
    reject(reason: unknown): void;
}

// A call recorded in `all` and waiting in `waiting` until a test answers it.
function enqueue<T>(cmd: string, args: unknown, all: Call[], waiting: Call[]): Promise<T> {
    return new Promise<T>((resolve, reject) => {
        const call: Call = { cmd, args, resolve: resolve as (v: unknown) => void, reject };
        all.push(call);
        waiting.push(call);
    });
}

// The oldest of `waiting` for a command, taken off the list.
function takeFrom(waiting: Call[], cmd: string): Call {
    const index = waiting.findIndex((c) => c.cmd === cmd);
    if (index < 0) throw new Error(`no pending ${cmd}; pending: ${waiting.map((c) => c.cmd).join(', ')}`);
    return waiting.splice(index, 1)[0];
}

export class FakeBackend implements Backend {
    readonly calls: Call[] = [];
    readonly log: string[] = [];
    logFails = false;
    // What follow_job answers the page with when it starts, and the channel it gave.
    running: RunningJob | null = null;
    followChannel: Channel<CompressProgress> | null = null;
    private handlers = new Map<BackendEvent, Set<(payload: unknown) => void>>();
    private waiting: Call[] = [];

    private call<T>(cmd: string, args: unknown): Promise<T> {
        return enqueue(cmd, args, this.calls, this.waiting);
    }

    // The oldest unanswered call of a command; answering it takes it off the list.
    take(cmd: string): Call {
        return takeFrom(this.waiting, cmd);
    }

    peek(cmd: string): Call | undefined {
        return this.waiting.find((c) => c.cmd === cmd);
    }

    pendingCommands(): string[] {
        return this.waiting.map((c) => c.cmd);
    }

    commands(): string[] {
        return this.calls.map((c) => c.cmd);
    }

    // Sends a job message on the channel of the most recent compress_video (or compress_to_size)
    // call.
    send(message: Partial<CompressProgress> & Pick<CompressProgress, 'status'>): void {
        const job = [...this.calls].reverse().find((c) => c.cmd.startsWith('compress_'));
        if (!job) throw new Error('no compress_video call');
        (job.args as CompressArgs).channel.onmessage({
            progress: 0,
            speed: '',
            out_time_secs: 0,
            error: null,
            output_path: null,
            ...message,
        });
    }

    emit(event: BackendEvent, payload: unknown = null): void {
        for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
    }

    listenerCount(event: BackendEvent): number {
        return this.handlers.get(event)?.size ?? 0;
    }

    probeVideo(filePath: string): Promise<VideoInfo> {
        return this.call('probe_video', { filePath });
    }
    compressVideo(args: CompressArgs): Promise<unknown> {
        return this.call('compress_video', args);
    }
    compressToSize(args: SizeArgs): Promise<unknown> {
        return this.call('compress_to_size', args);
    }
    compressSameLook(args: LookArgs): Promise<unknown> {
        return this.call('compress_same_look', args);
    }

    // The samples (estimate, look check, Compare's pictures) are asked for beside the flows' own
    // steps, so they are kept apart from `calls`: every sampled call in order, and those waiting.
    readonly sampled: Call[] = [];
    private sampleWaiting: Call[] = [];
    private sample<T>(cmd: string, args: unknown): Promise<T> {
        return enqueue(cmd, args, this.sampled, this.sampleWaiting);
    }
    takeSample(cmd: string): Call {
        return takeFrom(this.sampleWaiting, cmd);
    }
    sampledCommands(): string[] {
        return this.sampled.map((c) => c.cmd);
    }
    estimateSize(args: EstimateArgs): Promise<SizeEstimate> {
        return this.sample('estimate_size', args);
    }
    checkLook(args: Omit<CompareArgs, 'atSecs'>): Promise<LookCheck> {
        return this.sample('check_look', args);
    }
    compareFrames(args: CompareArgs): Promise<CompareFrames> {
        return this.sample('compare_frames', args);
    }
    compareClose(): Promise<unknown> {
        this.sampled.push({ cmd: 'compare_close', args: {}, resolve: () => {}, reject: () => {} });
        return Promise.resolve(null);
    }
    cancelCompress(): Promise<unknown> {
        return this.call('cancel_compress', {});
    }
    followJob(channel: Channel<CompressProgress>): Promise<RunningJob | null> {
        this.followChannel = channel;
        return Promise.resolve(this.running);
    }
    writeLog(message: string): Promise<unknown> {
        this.log.push(message);
        return this.logFails ? Promise.reject('disk full') : Promise.resolve(null);
    }
    openDialog(multiple?: boolean): Promise<string | string[] | null> {
        return this.call('dialog.open', multiple ? { multiple } : {});
    }
    folderDialog(defaultPath?: string): Promise<string | null> {
        return this.call('dialog.folder', { defaultPath });
    }
    // The page's watch is answered at once and kept aside (it is no step of any flow); every
    // other queue command waits for the test.
    queueChannel: Channel<QueueMessage> | null = null;
    queue(cmd: QueueCommand, args: object = {}): Promise<unknown> {
        if (cmd !== 'queue_watch') return this.call(cmd, args);
        this.queueChannel = (args as { channel: Channel<QueueMessage> }).channel;
        return Promise.resolve(null);
    }
    queueSend(message: QueueMessage): void {
        if (!this.queueChannel) throw new Error('no queue_watch call');
        this.queueChannel.onmessage(message);
    }
    // The settings are kept apart from `calls` too: the load is answered at once with `stored`
    // (no file: every key null) unless `holdSettings`, when it waits in `settingsLoad` for the
    // test; what the page saved is in `settingsSaved`, and each reset counted.
    stored: Partial<StoredSettings> | null = null;
    holdSettings = false;
    settingsLoad: { resolve(value: StoredSettings): void; reject(reason: unknown): void } | null = null;
    readonly settingsSaved: StoredSettings[] = [];
    settingsResets = 0;
    loadSettings(): Promise<StoredSettings> {
        const answer = {
            mode: null,
            quality: null,
            target_mb: null,
            resolution: null,
            look: null,
            queue_folder: null,
            ...this.stored,
        };
        if (!this.holdSettings) return Promise.resolve(answer);
        return new Promise((resolve, reject) => (this.settingsLoad = { resolve, reject }));
    }
    saveSettings(settings: StoredSettings): Promise<unknown> {
        this.settingsSaved.push(settings);
        return Promise.resolve(null);
    }
    resetSettings(): Promise<unknown> {
        this.settingsResets++;
        return Promise.resolve(null);
    }
    saveDialog(defaultPath: string): Promise<string | null> {
        return this.call('dialog.save', { defaultPath });
    }
    showInFolder(path: string): Promise<unknown> {
        return this.call('show_in_folder', { path });
    }
    async listen(event: BackendEvent, handler: (payload: unknown) => void): Promise<() => void> {
        let set = this.handlers.get(event);
        if (!set) this.handlers.set(event, (set = new Set()));
        set.add(handler);
        return () => set.delete(handler);
    }
}

export function videoInfo(overrides: Partial<VideoInfo> = {}): VideoInfo {
    return {
        duration_secs: 125.4,
        codec: 'h264',
        width: 1920,
        height: 1080,
        file_size_bytes: 52428800,
        file_name: 'holiday.mp4',
        ...overrides,
    };
}

export function queueRow(id: number, overrides: Partial<QueueRow> = {}): QueueRow {
    const file_name = overrides.file_name ?? `clip${id}.mp4`;
    return {
        id,
        path: `/videos/${file_name}`,
        file_name,
        state: 'waiting',
        facts: videoInfo({ file_name }),
        progress: 0,
        speed: '',
        output_path: null,
        output_size_bytes: null,
        error: null,
        ...overrides,
    };
}

export function queueStatus(overrides: Partial<QueueStatus> = {}): QueueStatus {
    return {
        state: 'idle',
        file_index: 0,
        file_count: 0,
        done_secs: 0,
        total_secs: 0,
        speed: '',
        output_folder: null,
        summary: null,
        settings: null,
        ...overrides,
    };
}
