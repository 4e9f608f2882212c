// The page's only door to the backend: typed commands, ordered channels and events over the
// web view's message bridge. Everything else in the page talks to the `Backend` interface, so
// tests can hand the screen a fake one.

export interface VideoInfo {
    duration_secs: number;
    codec: string;
    width: number;
    height: number;
    file_size_bytes: number;
    file_name: string;
}

export type CompressStatus = 'compressing' | 'done' | 'error';

export interface CompressProgress {
    status: CompressStatus;
    // Non-finite floats cross the bridge as null.
    progress: number | null;
    speed: string;
    out_time_secs: number | null;
    error: string | null;
    output_path: string | null;
    // A job aimed at a size: 1 the analysis, 2 the encode, 3 the encode run again smaller.
    pass?: number;
    // ffmpeg's own last error line, or where an unfinished file was kept; "error" messages only.
    error_detail?: string | null;
    // A job aimed at a look: "search" while it measures samples, "encode" for the one encode;
    // its "done" says the rate factor it chose.
    stage?: 'search' | 'encode';
    crf?: number;
}

export interface CompressArgs {
    inputPath: string;
    outputPath: string;
    quality: number;
    resolution: string;
    preset: string;
    durationSecs: number;
    channel: Channel<CompressProgress>;
}

export interface SizeArgs extends Omit<CompressArgs, 'quality'> {
    targetBytes: number;
}

// The look a job keeps: "indistinguishable", "very_close" or "good".
export interface LookArgs extends Omit<CompressArgs, 'quality'> {
    look: string;
}

// What a quality job would write, from short samples of the file.
export type EstimateArgs = Omit<CompressArgs, 'outputPath' | 'channel'>;

export interface SizeEstimate {
    bytes: number;
    // The playing time the estimate was made for when the file states a far longer one than its
    // pictures hold; null when the stated length stands.
    measured_secs?: number | null;
}

// How close a finished file looks to its source (SSIM over samples), and the closest look it
// reaches (null below all three).
export interface LookCheck {
    ssim: number | null;
    level: string | null;
}

export interface CompareArgs {
    inputPath: string;
    outputPath: string;
    resolution: string;
    atSecs: number;
}

// One moment of the source (scaled as the job scaled it) and of the result, as pictures the
// program serves itself.
export interface CompareFrames {
    original: string;
    result: string;
    width: number;
    height: number;
    at_secs: number;
}

// A job running when this page was loaded (the window reloads the page when its process ends):
// what it was asked, and its input's facts.
export interface RunningJob {
    input_path: string;
    output_path: string;
    quality: number | null;
    target_bytes: number | null;
    // Only a job aimed at a look has one.
    look?: string;
    resolution: string;
    preset: string;
    duration_secs: number | null;
    info: VideoInfo;
}

// "file-drop": the shell caught files dropped on the window (the page never sees the drop);
// "menu-reset-settings": File > Reset settings.
export type BackendEvent = 'menu-open' | 'file-drop' | 'menu-reset-settings';

// The settings that stay between runs, as the backend keeps them; null is the page's default.
export interface StoredSettings {
    mode: string | null;
    quality: number | null;
    target_mb: number | null;
    resolution: string | null;
    look: string | null;
    queue_folder: string | null;
}

// The queue of many files lives in the backend; the page mirrors it from one channel.
export type RowState = 'probing' | 'waiting' | 'compressing' | 'done' | 'failed' | 'skipped' | 'cancelled';

export interface QueueRow {
    id: number;
    path: string;
    file_name: string;
    state: RowState;
    facts: VideoInfo | null;
    progress: number | null;
    speed: string;
    output_path: string | null;
    output_size_bytes: number | null;
    error: string | null;
    // The name chosen was taken meanwhile (another program wrote it): `output_path` is the name
    // the file got.
    name_taken?: boolean;
}

export interface QueueSummary {
    done: number;
    failed: number;
    skipped: number;
    cancelled: number;
    input_bytes: number;
    output_bytes: number;
}

export interface QueueStatus {
    state: 'idle' | 'running' | 'finished';
    file_index: number;
    file_count: number;
    done_secs: number | null;
    total_secs: number | null;
    speed: string;
    output_folder: string | null;
    summary: QueueSummary | null;
    // The run's settings, as it was started; none before a start.
    settings: QueueStart | null;
}

export type QueueMessage =
    | { kind: 'snapshot'; rows: QueueRow[]; status: QueueStatus }
    | { kind: 'row'; row: QueueRow }
    | { kind: 'removed'; id: number }
    | { kind: 'status'; status: QueueStatus };

export interface QueueStart {
    outputFolder: string;
    mode: 'quality' | 'size';
    quality: number;
    targetBytes: number;
    resolution: string;
    preset: string;
}

export type QueueCommand =
    | 'queue_watch'
    | 'queue_add'
    | 'queue_remove'
    | 'queue_start'
    | 'queue_cancel'
    | 'queue_skip'
    | 'queue_clear'
    | 'queue_show_in_folder';

export interface Backend {
    probeVideo(filePath: string): Promise<VideoInfo>;
    // Stays pending for the whole job; the job's messages arrive on `args.channel`.
    compressVideo(args: CompressArgs): Promise<unknown>;
    // The same, aimed at a file size, or at a look.
    compressToSize(args: SizeArgs): Promise<unknown>;
    compressSameLook(args: LookArgs): Promise<unknown>;
    // Fails with "Estimate replaced by a newer one" once another estimate or a job has begun.
    estimateSize(args: EstimateArgs): Promise<SizeEstimate>;
    checkLook(args: Omit<CompareArgs, 'atSecs'>): Promise<LookCheck>;
    compareFrames(args: CompareArgs): Promise<CompareFrames>;
    compareClose(): Promise<unknown>;
    cancelCompress(): Promise<unknown>;
    // The running job, if any, whose messages come to `channel` from now on (its last one first).
    followJob(channel: Channel<CompressProgress>): Promise<RunningJob | null>;
    writeLog(message: string): Promise<unknown>;
    // Several files may be chosen when asked: the answer is then a list.
    openDialog(multiple?: boolean): Promise<string | string[] | null>;
    folderDialog(defaultPath?: string): Promise<string | null>;
    saveDialog(defaultPath: string): Promise<string | null>;
    // Opens the system's file manager on a file a job of this run has written.
    showInFolder(path: string): Promise<unknown>;
    queue(cmd: QueueCommand, args?: object): Promise<unknown>;
    // The settings file's: what the run starts with, what the user changed (written a moment
    // later, and at the latest when the program quits), and none at all.
    loadSettings(): Promise<StoredSettings>;
    saveSettings(settings: StoredSettings): Promise<unknown>;
    resetSettings(): Promise<unknown>;
    // Resolves once subscribed, with the function that ends the subscription.
    listen(event: BackendEvent, handler: (payload: unknown) => void): Promise<() => void>;
}

type Message =
    | { kind: 'reply'; id: number; ok: true; value: unknown }
    | { kind: 'reply'; id: number; ok: false; error: unknown }
    | { kind: 'channel'; channel: number; index: number; message: unknown }
    | { kind: 'event'; event: string; payload: unknown };

interface Bridge {
    webkit?: { messageHandlers?: { clipsqueeze?: { postMessage(text: string): void } } };
    chrome?: {
        webview?: {
            postMessage(text: string): void;
            addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
        };
    };
    __clipsqueeze_receive?: (message: unknown) => void;
}

const host = globalThis as unknown as Bridge;

interface Pending {
    resolve(value: unknown): void;
    reject(reason: string): void;
}

let nextInvokeId = 1;
let nextChannelId = 1;
const pending = new Map<number, Pending>();
const channels = new Map<number, { deliver(index: number, message: unknown): void }>();
const listeners = new Map<string, Map<number, (payload: unknown) => void>>();

// The page allocates channel ids itself; the backend only echoes them back. A channel stays
// registered for the page's lifetime: a job's last messages may arrive after its command has
// completed, and the page must still see them.
export class Channel<T> {
    readonly id = nextChannelId++;
    private next = 0;
    private early = new Map<number, T>();

    constructor(public onmessage: (message: T) => void) {
        channels.set(this.id, this);
    }

    // Delivers strictly in index order; a message that overtook an earlier one waits for it.
    // The backend is trusted to send this channel's message type.
    deliver(index: number, message: unknown): void {
        if (index < this.next) return;
        this.early.set(index, message as T);
        while (this.early.has(this.next)) {
            const ready = this.early.get(this.next) as T;
            this.early.delete(this.next);
            this.next++;
            this.onmessage(ready);
        }
    }

    toJSON(): { channel: number } {
        return { channel: this.id };
    }
}

// GTK's message handler, or else Edge's web view; false with neither.
function post(text: string): boolean {
    const bridge = host.webkit?.messageHandlers?.clipsqueeze ?? host.chrome?.webview;
    bridge?.postMessage(text);
    return !!bridge;
}

export function invoke<T>(cmd: string, args: object = {}): Promise<T> {
    const id = nextInvokeId++;
    return new Promise<T>((resolve, reject) => {
        pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
        if (!post(JSON.stringify({ kind: 'invoke', id, cmd, args }))) {
            pending.delete(id);
            reject('No backend bridge');
        }
    });
}

export function receive(raw: unknown): void {
    let message = raw;
    if (typeof raw === 'string') {
        try {
            message = JSON.parse(raw);
        } catch {
            return;
        }
    }
    if (typeof message !== 'object' || message === null) return;
    const m = message as Message;
    switch (m.kind) {
        case 'reply': {
            const call = pending.get(m.id);
            if (!call) return;
            pending.delete(m.id);
            if (m.ok) call.resolve(m.value);
            else call.reject(String(m.error));
            return;
        }
        case 'channel':
            channels.get(m.channel)?.deliver(m.index, m.message);
            return;
        case 'event':
            for (const handler of [...(listeners.get(m.event)?.values() ?? [])]) handler(m.payload);
            return;
    }
}

export async function listen(event: BackendEvent, handler: (payload: unknown) => void): Promise<() => void> {
    const id = await invoke<number>('event.listen', { event });
    let forEvent = listeners.get(event);
    if (!forEvent) listeners.set(event, (forEvent = new Map()));
    forEvent.set(id, handler);
    return () => {
        if (!forEvent.delete(id)) return;
        invoke('event.unlisten', { event, id }).catch(() => {});
    };
}

export const VIDEO_EXTENSIONS = ['mp4', 'mkv', 'mov', 'avi', 'webm', 'ts', 'mts', 'm2ts', 'flv'];

export const bridgeBackend: Backend = {
    probeVideo: (filePath) => invoke('probe_video', { filePath }),
    compressVideo: (args) => invoke('compress_video', args),
    compressToSize: (args) => invoke('compress_to_size', args),
    compressSameLook: (args) => invoke('compress_same_look', args),
    estimateSize: (args) => invoke('estimate_size', args),
    checkLook: (args) => invoke('check_look', args),
    compareFrames: (args) => invoke('compare_frames', args),
    compareClose: () => invoke('compare_close'),
    cancelCompress: () => invoke('cancel_compress'),
    followJob: (channel) => invoke('follow_job', { channel }),
    writeLog: (message) => invoke('write_log', { message }),
    showInFolder: (path) => invoke('show_in_folder', { path }),
    openDialog: (multiple = false) =>
        invoke('dialog.open', {
            multiple,
            filters: [{ name: 'Video', extensions: VIDEO_EXTENSIONS }],
        }),
    folderDialog: (defaultPath) => invoke('dialog.folder', { title: 'Save to folder', defaultPath }),
    queue: invoke,
    loadSettings: () => invoke('settings_load'),
    saveSettings: (settings) => invoke('settings_save', { settings }),
    resetSettings: () => invoke('settings_reset'),
    saveDialog: (defaultPath) =>
        invoke('dialog.save', { defaultPath, filters: [{ name: 'Video', extensions: ['mp4'] }] }),
    listen,
};

// GTK calls this global with a ready object; Edge posts web messages.
host.__clipsqueeze_receive = receive;
host.chrome?.webview?.addEventListener('message', (event) => receive(event.data));
