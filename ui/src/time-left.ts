// The progress panel's "about 1:23 left": an estimate from the probed duration, the position and
// ffmpeg's speed, smoothed so that it neither shows a wild first figure nor jumps per message.

import type { CompressProgress } from './backend';
import { formatDuration } from './format';

// A two-pass job also says which pass runs; the position then counts within that pass.
export type JobProgress = CompressProgress & { pass?: number | null };

// ffmpeg's speed over its first second or so is noise; nothing is shown before this.
export const QUIET_MS = 3000;

// Seconds of wall time left at `speed` (media seconds per second): the rest of this pass, and
// all of pass 2 during pass 1. Nothing without a speed or a duration.
export function estimateSeconds(durationSecs: number, progress: JobProgress, speed: number): number | null {
    if (!(speed > 0 && durationSecs > 0)) return null;
    const position = Math.min(Math.max(progress.out_time_secs ?? 0, 0), durationSecs);
    return (durationSecs * (progress.pass === 1 ? 2 : 1) - position) / speed;
}

// `speed` is the running average, `shown` the figure on screen (null: hidden).
export interface TimeLeft {
    startedAt: number;
    speed: number;
    shown: number | null;
}

// One message later. ffmpeg writes "N/A" or "0x" while it knows no speed: that hides the figure
// and drops the average, so the next known speed starts it afresh. A rise of less than 5 s is
// not shown, so the figure does not wobble upward between messages.
export function nextTimeLeft(prev: TimeLeft, durationSecs: number, progress: JobProgress, now: number): TimeLeft {
    const reported = parseFloat(progress.speed);
    if (!(reported > 0)) return { ...prev, speed: 0, shown: null };
    const speed = prev.speed ? prev.speed + 0.3 * (reported - prev.speed) : reported;
    const estimate = estimateSeconds(durationSecs, progress, speed);
    const { shown } = prev;
    return {
        startedAt: prev.startedAt,
        speed,
        shown:
            estimate == null || now - prev.startedAt < QUIET_MS
                ? null
                : shown != null && estimate > shown && estimate < shown + 5
                  ? shown
                  : estimate,
    };
}

export const timeLeftText = (seconds: number | null) =>
    seconds == null ? null : `about ${formatDuration(Math.ceil(seconds))} left`;

// The panel's figure for the record it shows. There is one panel, so one job's state is kept
// here; a record that is not "compressing" ends it. Re-renders of the same record change nothing.
let job: TimeLeft | null = null;
let seen: JobProgress | null = null;
export function timeLeftFor(record: JobProgress, durationSecs = 0): string | null {
    if (record !== seen) {
        seen = record;
        const now = Date.now();
        job =
            record.status === 'compressing'
                ? nextTimeLeft(job ?? { startedAt: now, speed: 0, shown: null }, durationSecs, record, now)
                : null;
    }
    return timeLeftText(job && job.shown);
}
