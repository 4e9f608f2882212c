// The backend's queue of many files as the page mirrors it from its channel, and what the page
// says of it.

import type { QueueMessage, QueueRow, QueueStart, QueueStatus } from './backend';
import { formatSize, savingNote } from './format';

export interface Queue {
    rows: QueueRow[];
    status: QueueStatus;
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

// A screen reader hears each file start and the summary; everything else it can read. `before`:
// the status last heard; `spoken`: what was said last, which stays otherwise.
export function queueAnnouncement(before: QueueStatus | undefined, { status }: Queue, spoken: string): string {
    if (status.state === 'finished' && status.summary && before?.state !== 'finished') {
        return summaryText(status.summary);
    }
    if (status.state === 'running' && (before?.state !== 'running' || before.file_index !== status.file_index)) {
        return fileOf(status);
    }
    return spoken;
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

// The three settings of a running queue that the settings card shows in place of the page's.
export function runSettings(status: QueueStatus): Pick<QueueStart, 'mode' | 'quality' | 'resolution'> | null {
    const run = status.state === 'running' ? status.settings : null;
    return run && { mode: run.mode, quality: run.quality, resolution: run.resolution };
}
