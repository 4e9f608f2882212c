// The output heights the settings card offers: for one file, up to its own; for the queue, up to
// its largest file's.

import type { QueueRow, VideoInfo } from './backend';

export interface Choice {
    value: string;
    label: string;
}

export const RESOLUTIONS: readonly Choice[] = [
    { value: 'original', label: 'Original' },
    { value: '1080', label: '1080p' },
    { value: '720', label: '720p' },
    { value: '480', label: '480p' },
    { value: '360', label: '360p' },
];

const upTo = (height: number) => RESOLUTIONS.filter((r) => r.value === 'original' || Number(r.value) <= height);

// Only the height counts, so a portrait video is offered every size.
export function resolutionChoices(facts: VideoInfo | null): readonly Choice[] {
    return facts
        ? upTo(facts.height).map((r) => (r.value === 'original' ? { ...r, label: `${r.label} (${facts.width}×${facts.height})` } : r))
        : RESOLUTIONS;
}

// Before any file of the queue is read, all of them.
export function queueResolutions(rows: QueueRow[]): readonly Choice[] {
    const heights = rows.flatMap((r) => (r.facts ? [r.facts.height] : []));
    return upTo(heights.length ? Math.max(...heights) : Infinity);
}
