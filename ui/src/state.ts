// The screen's state as a pure reducer: the one file and its job, with the queue's part handed to
// queue-state.ts; and the values derived from it.

import type { CompareFrames, CompressProgress, LookCheck, QueueMessage, RunningJob, VideoInfo } from './backend';
import { formatSize, lookText, savingNote } from './format';
import { queueAnnouncement, queueReducer, type Queue } from './queue-state';
import { resolutionChoices } from './resolutions';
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
    // The length that estimate counts when the file's stated one is wrong, else null.
    estimateSecs: number | null;
    resolution: string;
    // The job's last word: "compressing" while it runs (see isCompressing), its end once it has
    // ended, none before a job, after a cancel, or once its file gives way to another.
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
    // The settings this run started with (the program's defaults, then what the settings file
    // kept): what a new file and a start over go back to.
    base: Settings;
}

// The settings that stay between runs. A target of null is each file's own default; a folder of
// null is the first file's folder.
export interface Settings {
    mode: Mode;
    quality: number;
    target: string | null;
    resolution: string;
    look: string;
    queueFolder: string | null;
}

export interface Job {
    id: number;
    path: string;
    facts: VideoInfo;
    // Its output's picture height, which the look check and Compare scale the source to.
    resolution?: string;
    look?: string;
    // The output the user chose; "done" names another when that name was taken meanwhile.
    outputPath?: string;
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

export const DEFAULT_SETTINGS: Settings = {
    mode: 'quality',
    quality: DEFAULT_QUALITY,
    target: null,
    resolution: 'original',
    look: DEFAULT_LOOK,
    queueFolder: null,
};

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
    error: null,
    errorDetail: null,
    outputSize: null,
    outputDuration: null,
    lookCheck: null,
    compare: null,
} as const;
const noFile = (base: Settings) =>
    ({ ...noResult, selectedPath: null, facts: null, resolution: base.resolution, target: '' }) as const;

// A file on its way (one, or the queue's): the last one's result goes, a running job's progress
// stays with the job. Start over, which no running job offers, clears it too.
const fileGone = (state: State) => ({ ...noFile(state.base), progress: isCompressing(state) ? state.progress : null });

// A height the file is not offered is its original.
const resolutionFor = (facts: VideoInfo | null, resolution: string) =>
    resolutionChoices(facts).some((c) => c.value === resolution) ? resolution : 'original';

// The settings' own values on screen, but for those in `keep`; none while a job runs, whose
// settings the card shows.
function applySettings(state: State, settings: Settings, keep: readonly (keyof Settings)[] = []): State {
    if (isCompressing(state)) return state;
    const { facts } = state;
    const or = <T,>(key: keyof Settings, now: T, value: T) => (keep.includes(key) ? now : value);
    return {
        ...state,
        quality: or('quality', state.quality, settings.quality),
        mode: or('mode', state.mode, settings.mode),
        look: or('look', state.look, settings.look),
        resolution: or('resolution', state.resolution, resolutionFor(facts, settings.resolution)),
        target: or('target', state.target, facts ? (settings.target ?? defaultTarget(facts.file_size_bytes)) : ''),
    };
}

export const initialState: State = {
    ...noFile(DEFAULT_SETTINGS),
    progress: null,
    loading: false,
    quality: DEFAULT_QUALITY,
    mode: 'quality',
    look: DEFAULT_LOOK,
    estimate: null,
    estimateSecs: null,
    job: null,
    announcement: '',
    queue: null,
    base: DEFAULT_SETTINGS,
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
    | { type: 'estimate'; estimate: State['estimate']; measuredSecs?: number | null }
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
    | { type: 'queue-message'; message: QueueMessage }
    // The queue's files go to this folder, chosen by the user (the settings remember it).
    | { type: 'queue-folder-chosen'; folder: string }
    // What the settings file kept, which the run starts from; the values of `keep` the user has
    // set already, and they stay on screen.
    | { type: 'settings-loaded'; settings: Settings; keep: (keyof Settings)[] }
    // File > Reset settings.
    | { type: 'settings-reset' };

export function reducer(state: State, action: Action): State {
    // A job the screen has moved on from (a newer one started) must not touch it.
    if ('jobId' in action && action.jobId !== state.job?.id) return state;
    switch (action.type) {
        case 'file-chosen':
            return { ...state, ...fileGone(state), selectedPath: action.path, loading: true };
        // A probe answers for the path it was asked about. When the user picked another file
        // while it ran, its answer would pair one file's facts with another file's path.
        case 'probe-succeeded':
            if (action.path !== state.selectedPath) return state;
            return {
                ...state,
                facts: action.facts,
                loading: false,
                target: state.base.target ?? defaultTarget(action.facts.file_size_bytes),
                resolution: resolutionFor(action.facts, state.resolution),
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
        case 'estimate': {
            const estimateSecs = action.measuredSecs ?? null;
            return action.estimate === state.estimate && estimateSecs === state.estimateSecs
                ? state
                : { ...state, estimate: action.estimate, estimateSecs };
        }
        case 'job-started':
            return {
                ...state,
                ...noResult,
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
                    ...noFile(state.base),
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
                    announcement: '',
                };
            }
            if (message.status === 'done') {
                // With a file to probe, the announcement waits for its size.
                const announcement = message.output_path ? state.announcement : COMPLETE;
                return { ...state, progress: message, announcement };
            }
            // Heard after the job's end (or its cancel), it is no job running: neither running nor
            // done, as before the job.
            return { ...state, progress: isCompressing(state) ? message : null };
        }
        case 'job-invoke-failed':
            return {
                ...state,
                error: `Compression failed: ${action.error}`,
                errorDetail: null,
                progress: isCompressing(state) ? null : state.progress,
                announcement: '',
            };
        case 'job-cancelled':
            return { ...state, progress: null, announcement: CANCELLED };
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
        case 'start-over': {
            const { base } = state;
            return { ...state, ...noFile(base), progress: null, quality: base.quality, mode: base.mode, look: base.look, announcement: '' };
        }
        // The queue aims at a quality or a size only.
        case 'queue-taking':
            return { ...state, ...fileGone(state), mode: state.mode === 'look' ? 'quality' : state.mode };
        case 'queue-message': {
            const queue = queueReducer(state.queue, action.message);
            return { ...state, queue, announcement: queueAnnouncement(state.queue?.status, queue, state.announcement) };
        }
        case 'queue-folder-chosen':
            return state;
        case 'settings-loaded':
            return applySettings({ ...state, base: action.settings }, action.settings, action.keep);
        case 'settings-reset':
            return applySettings({ ...state, base: DEFAULT_SETTINGS }, DEFAULT_SETTINGS);
    }
}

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

// A job runs from its start to its last word; one figure says both, so they never disagree.
export function isCompressing({ progress }: Pick<State, 'progress'>): boolean {
    return progress?.status === 'compressing';
}

export function isDone(state: State): boolean {
    return state.progress?.status === 'done';
}
