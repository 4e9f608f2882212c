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
    const position = Math.min(progress.out_time_secs ?? 0, durationSecs);
    return (durationSecs * (progress.pass === 1 ? 2 : 1) - position) / speed;
}

// The panel's figure for the records it shows, one job after another: its start, ffmpeg's speed
// averaged, and the figure on screen (null: hidden). Each progress panel keeps its own.
export class TimeLeft {
    private job: { start: number; speed: number; shown: number | null } | null = null;
    private seen: JobProgress | null = null;

    // The figure for the record on screen; a record that is not "compressing" ends the job, and a
    // re-render of the same record changes nothing. ffmpeg writes "N/A" or "0x" while it knows no
    // speed: that hides the figure and drops the average, so the next known speed starts afresh.
    // A rise of less than 5 s is not shown, so the figure does not wobble upward between messages.
    of(record: JobProgress, durationSecs = 0, now = Date.now()): string | null {
        if (record !== this.seen) {
            this.seen = record;
            if (record.status !== 'compressing') this.job = null;
            else {
                const job = (this.job ??= { start: now, speed: 0, shown: null });
                const reported = parseFloat(record.speed);
                const { speed, shown } = job;
                job.speed = reported > 0 ? (speed ? speed + 0.3 * (reported - speed) : reported) : 0;
                const estimate = estimateSeconds(durationSecs, record, job.speed);
                job.shown =
                    estimate == null || now - job.start < QUIET_MS
                        ? null
                        : shown != null && estimate > shown && estimate < shown + 5
                          ? shown
                          : estimate;
            }
        }
        const shown = this.job?.shown;
        return shown == null ? null : `about ${formatDuration(Math.ceil(shown))} left`;
    }
}
