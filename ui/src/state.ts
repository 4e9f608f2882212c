// The screen's state as a pure reducer, the values derived from it, and a tiny store to hold it.

import type { CompareFrames, CompressProgress, LookCheck, QueueMessage, QueueRow, QueueStatus, RunningJob, VideoInfo } from './backend';
import { formatSize, lookText, savingNote } from './format';
import { defaultTarget, targetNotice, type Mode } from './target';

export interface State {
    selectedPath: string | null;
    facts: VideoInfo | null;
    loading: boolean;
    quality: number;
    // What the job aims at: a quality, a file size (megabytes, as typed), or a look.
    mode: Mode;
    target: string;
    look: string;
    // What a quality job on the file on screen would write, in bytes, while one is wanted.
    estimate: number | 'estimating' | null;
    resolution: string;
    compressing: boolean;
    progress: CompressProgress | null;
    error: string | null;
    // ffmpeg's own words under the error text; only an "error" message brings one.
    errorDetail: string | null;
    outputSize: number | null;
    outputDuration: number | null;
    // How close the finished file looks to its source, once measured.
    lookCheck: LookCheck | null;
    // The two pictures of one moment of the finished job, while that view is open.
    compare: Compare | null;
    // The input of the job whose progress or result is on screen. The job carries it so that its
    // figures never mix with a file chosen while it runs.
    job: Job | null;
    // What a screen reader is told, politely and once, of the job: a new text is a new
    // announcement. Errors speak for themselves (the error box is an alert).
    announcement: string;
    // The backend's queue of many files as last heard on its channel; null before the first word.
    queue: Queue | null;
}

export interface Queue {
    rows: QueueRow[];
    status: QueueStatus;
}

export interface Job {
    id: number;
    path: string;
    facts: VideoInfo;
    // Its output's picture height, which the look check and Compare scale the source to.
    resolution?: string;
    look?: string;
}

// `at`: the moment asked for, in the output's seconds; `frames`: the newest pictures the backend
// made, which may be of an earlier moment until the next arrive.
export interface Compare {
    at: number;
    frames: CompareFrames | null;
    error: string | null;
}

export const DEFAULT_QUALITY = 65;
export const DEFAULT_LOOK = 'very_close';

// What the progress panel shows from the moment a job starts until its first message.
export const startingRecord: CompressProgress = {
    status: 'compressing',
    progress: 0,
    speed: '',
    out_time_secs: 0,
    error: null,
    output_path: null,
};

// What a job's start clears, and what a new file choice and a start over clear besides.
const noResult = {
    progress: null,
    error: null,
    errorDetail: null,
    outputSize: null,
    outputDuration: null,
    lookCheck: null,
    compare: null,
} as const;
const noFile = { ...noResult, selectedPath: null, facts: null, resolution: 'original', target: '' } as const;

export const initialState: State = {
    ...noFile,
    loading: false,
    quality: DEFAULT_QUALITY,
    mode: 'quality',
    look: DEFAULT_LOOK,
    estimate: null,
    compressing: false,
    job: null,
    announcement: '',
    queue: null,
};

export type Action =
    | { type: 'file-chosen'; path: string }
    | { type: 'probe-succeeded'; path: string; facts: VideoInfo }
    | { type: 'probe-failed'; path: string; error: string }
    | { type: 'quality-changed'; quality: number }
    | { type: 'resolution-changed'; resolution: string }
    | { type: 'mode-changed'; mode: Mode }
    | { type: 'target-changed'; target: string }
    | { type: 'look-changed'; look: string }
    | { type: 'estimate'; estimate: State['estimate'] }
    // A job aimed at a size starts with its pass 1, one aimed at a look with its search.
    | { type: 'job-started'; job: Job; pass?: number; search?: boolean }
    // A job this page did not start, found running when it was loaded.
    | { type: 'job-followed'; job: Job; running: RunningJob }
    | { type: 'job-message'; jobId: number; message: CompressProgress }
    | { type: 'job-invoke-failed'; error: string }
    | { type: 'job-cancelled' }
    | { type: 'output-size'; jobId: number; bytes: number; durationSecs: number | null }
    // The finished file could not be probed: the result is told without its sizes.
    | { type: 'output-unknown'; jobId: number }
    | { type: 'look-checked'; jobId: number; check: LookCheck }
    | { type: 'compare'; compare: Compare | null }
    // A short error that changes nothing else: a failing dialog, a refused drop, a folder that
    // would not open.
    | { type: 'notice'; error: string }
    | { type: 'start-over' }
    // Several files are on their way into the queue: the one file on screen gives way to it.
    | { type: 'queue-taking' }
    | { type: 'queue-message'; message: QueueMessage };

export function reducer(state: State, action: Action): State {
    // A job the screen has moved on from (a newer one started) must not touch it.
    if ('jobId' in action && action.jobId !== state.job?.id) return state;
    switch (action.type) {
        case 'file-chosen':
            return { ...state, ...noFile, selectedPath: action.path, loading: true };
        // A probe answers for the path it was asked about. When the user picked another file
        // while it ran, its answer would pair one file's facts with another file's path.
        case 'probe-succeeded':
            if (action.path !== state.selectedPath) return state;
            return {
                ...state,
                facts: action.facts,
                loading: false,
                target: defaultTarget(action.facts.file_size_bytes),
            };
        case 'probe-failed':
            if (action.path !== state.selectedPath) return state;
            return {
                ...state,
                error: `Failed to read video: ${action.error}`,
                errorDetail: null,
                loading: false,
            };
        case 'quality-changed':
            return { ...state, quality: action.quality };
        case 'resolution-changed':
            return { ...state, resolution: action.resolution };
        case 'mode-changed':
            return { ...state, mode: action.mode };
        case 'target-changed':
            return { ...state, target: action.target };
        case 'look-changed':
            return { ...state, look: action.look };
        case 'estimate':
            return action.estimate === state.estimate ? state : { ...state, estimate: action.estimate };
        case 'job-started':
            return {
                ...state,
                ...noResult,
                compressing: true,
                progress: action.pass
                    ? { ...startingRecord, pass: action.pass }
                    : action.search
                      ? { ...startingRecord, stage: 'search' }
                      : startingRecord,
                job: action.job,
                announcement: STARTED,
            };
        case 'job-followed': {
            const { job, running } = action;
            const size = running.target_bytes;
            return reducer(
                {
                    ...state,
                    ...noFile,
                    selectedPath: job.path,
                    facts: job.facts,
                    loading: false,
                    resolution: running.resolution,
                    quality: running.quality ?? state.quality,
                    mode: running.look ? 'look' : size ? 'size' : 'quality',
                    look: running.look ?? state.look,
                    target: size ? String(size / 1048576) : '',
                },
                { type: 'job-started', job, search: !!running.look },
            );
        }
        case 'job-message': {
            const { message } = action;
            if (message.status === 'error') {
                return {
                    ...state,
                    progress: message,
                    error: message.error,
                    errorDetail: message.error_detail ?? null,
                    compressing: false,
                    announcement: '',
                };
            }
            if (message.status === 'done') {
                // With a file to probe, the announcement waits for its size.
                const announcement = message.output_path ? state.announcement : COMPLETE;
                return { ...state, progress: message, compressing: false, announcement };
            }
            return { ...state, progress: message };
        }
        case 'job-invoke-failed':
            return {
                ...state,
                error: `Compression failed: ${action.error}`,
                errorDetail: null,
                compressing: false,
                announcement: '',
            };
        case 'job-cancelled':
            return { ...state, compressing: false, progress: null, announcement: CANCELLED };
        case 'output-size': {
            const input = state.job!.facts.file_size_bytes;
            return {
                ...state,
                outputSize: action.bytes,
                outputDuration: action.durationSecs,
                announcement: `${COMPLETE} ${formatSize(input)} to ${formatSize(action.bytes)} ${savingNote(input, action.bytes).text}`,
            };
        }
        case 'output-unknown':
            return { ...state, announcement: COMPLETE };
        case 'look-checked': {
            const { ssim } = action.check;
            return { ...state, lookCheck: action.check, announcement: ssim == null ? state.announcement : lookText(ssim) };
        }
        case 'compare':
            return { ...state, compare: action.compare };
        case 'notice':
            return { ...state, error: action.error, errorDetail: null };
        case 'start-over':
            return { ...state, ...noFile, quality: DEFAULT_QUALITY, mode: 'quality', look: DEFAULT_LOOK, announcement: '' };
        // The queue aims at a quality or a size only.
        case 'queue-taking':
            return { ...state, ...noFile, mode: state.mode === 'look' ? 'quality' : state.mode };
        case 'queue-message': {
            const queue = queueReducer(state.queue, action.message);
            return { ...state, queue, announcement: queueAnnouncement(state, queue) };
        }
    }
}

const NO_QUEUE: Queue = {
    rows: [],
    status: {
        state: 'idle',
        file_index: 0,
        file_count: 0,
        done_secs: 0,
        total_secs: 0,
        speed: '',
        output_folder: null,
        summary: null,
        settings: null,
    },
};

// Only the row a message names is a new object, so that the other rows' views are left alone.
export function queueReducer(queue: Queue | null, message: QueueMessage): Queue {
    const { rows, status } = queue ?? NO_QUEUE;
    switch (message.kind) {
        case 'snapshot':
            return { rows: message.rows, status: message.status };
        case 'status':
            return { rows, status: message.status };
        case 'removed':
            return { rows: rows.filter((r) => r.id !== message.id), status };
        case 'row': {
            const at = rows.findIndex((r) => r.id === message.row.id);
            const next = [...rows];
            next[at < 0 ? rows.length : at] = message.row;
            return { rows: next, status };
        }
    }
}

// The queue takes the screen while it holds a file.
export function queued(queue: Queue | null): queue is Queue {
    return !!queue && queue.rows.length > 0;
}

// A screen reader hears each file start and the summary; everything else it can read.
function queueAnnouncement(state: State, queue: Queue): string {
    const before = state.queue?.status;
    const { status } = queue;
    if (status.state === 'finished' && status.summary && before?.state !== 'finished') {
        return summaryText(status.summary);
    }
    if (status.state === 'running' && (before?.state !== 'running' || before.file_index !== status.file_index)) {
        return fileOf(status);
    }
    return state.announcement;
}

export const fileOf = (status: QueueStatus) => `File ${status.file_index} of ${status.file_count}`;

// "12 done, 1 failed — 1.20 GB → 240.0 MB (80% smaller)": the counts that are not zero, then the
// sizes of the files that were done (the desktop notification says the same).
export function summaryText(summary: QueueStatus['summary'] & object): string {
    const text = (['done', 'failed', 'skipped', 'cancelled'] as const)
        .filter((k) => summary[k] > 0)
        .map((k) => `${summary[k]} ${k}`)
        .join(', ');
    if (!summary.done) return text;
    const { input_bytes: input, output_bytes: output } = summary;
    return `${text} — ${formatSize(input)} → ${formatSize(output)} ${savingNote(input, output).text}`;
}

// The queue's choices follow its largest picture; before any file is read, all of them.
export function queueResolutions(rows: QueueRow[]): readonly { value: string; label: string }[] {
    const heights = rows.flatMap((r) => (r.facts ? [r.facts.height] : []));
    return upTo(heights.length ? Math.max(...heights) : Infinity);
}

const upTo = (height: number) => RESOLUTIONS.filter((r) => r.value === 'original' || Number(r.value) <= height);

const STARTED = 'Compression started';
const COMPLETE = 'Compression complete!';
const CANCELLED = 'Compression cancelled';

// The same mapping the backend applies to pick the encoder's constant rate factor.
export function crf(quality: number): number {
    return Math.round(18 + ((100 - quality) * 33) / 95);
}

// A target size that cannot start a job keeps "Compress Video" waiting (see targetNotice).
export function blocked({ mode, facts, target }: State): boolean {
    return mode === 'size' && !!facts && targetNotice(target, facts.file_size_bytes) != null;
}

export function isDone(state: State): boolean {
    return state.progress?.status === 'done';
}

export const RESOLUTIONS: readonly { value: string; label: string }[] = [
    { value: 'original', label: 'Original' },
    { value: '1080', label: '1080p' },
    { value: '720', label: '720p' },
    { value: '480', label: '480p' },
    { value: '360', label: '360p' },
];

// Only the height counts, so a portrait video is offered every size.
export function resolutionChoices(facts: VideoInfo | null): readonly { value: string; label: string }[] {
    return facts
        ? upTo(facts.height).map((r) => (r.value === 'original' ? { ...r, label: `${r.label} (${facts.width}×${facts.height})` } : r))
        : RESOLUTIONS;
}

const OUTPUT_SUFFIX = '_compressed.mp4';
// File systems take at most 255 bytes for one name (Linux counts UTF-8 bytes).
export const MAX_NAME_BYTES = 255;

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

// The longest start of `text` that fits in `maxBytes` of UTF-8, never splitting a character.
function cutToBytes(text: string, maxBytes: number): string {
    let kept = '';
    let used = 0;
    for (const char of text) {
        used += utf8Length(char);
        if (used > maxBytes) break;
        kept += char;
    }
    return kept;
}

// "clip.final.mov" → "clip.final_compressed.mp4"; a dot with nothing after it is no extension.
// A stem too long for the name limit is cut so that the whole name still fits.
export function defaultOutputName(fileName: string): string {
    const dot = fileName.lastIndexOf('.');
    const stem = dot >= 0 && dot < fileName.length - 1 ? fileName.slice(0, dot) : fileName;
    return `${cutToBytes(stem, MAX_NAME_BYTES - OUTPUT_SUFFIX.length)}${OUTPUT_SUFFIX}`;
}

export interface Store {
    get(): State;
    dispatch(action: Action): void;
    subscribe(listener: () => void): () => void;
}

export function createStore(state: State = initialState): Store {
    const subscribers = new Set<() => void>();
    return {
        get: () => state,
        dispatch(action) {
            const next = reducer(state, action);
            if (next === state) return;
            state = next;
            for (const notify of [...subscribers]) notify();
        },
        subscribe(listener) {
            subscribers.add(listener);
            return () => subscribers.delete(listener);
        },
    };
}
