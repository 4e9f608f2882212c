// Compressing to a size: the preset targets, the target's bytes, what stops a pointless job, and
// what the progress panel says of each pass.

import type { CompressProgress } from './backend';
import { formatSize, MB } from './format';

export type Mode = 'quality' | 'size' | 'look';

export const TARGET_PRESETS = [8, 10, 25, 50, 100, 500];

// The typed megabytes as whole bytes; null unless it is a positive number.
export function targetBytes(text: string): number | null {
    const bytes = Math.round(Number(text) * MB);
    return text.trim() !== '' && bytes > 0 && Number.isFinite(bytes) ? bytes : null;
}

// The largest preset that still shrinks the file; the smallest for a file below all of them.
export function defaultTarget(inputBytes: number): string {
    const fits = TARGET_PRESETS.filter((mb) => mb * MB < inputBytes);
    return String(fits.length ? fits[fits.length - 1] : TARGET_PRESETS[0]);
}

// Why "Compress Video" waits: no usable number, or a target the file already meets.
export function targetNotice(text: string, inputBytes: number): string | null {
    const bytes = targetBytes(text);
    if (bytes == null) return 'Type a size in MB';
    if (bytes >= inputBytes) {
        return `The video is already ${formatSize(inputBytes)}: choose a smaller target`;
    }
    return null;
}

// Each pass by name, and the search of a job aimed at a look; the progress panel follows it with
// "...", its spoken value does not.
const PASS_NAME = ['Pass 1 of 2: analysing', 'Pass 2 of 2: compressing', 'Pass 2 of 2, once more to fit'];
const SEARCH = 'Finding the smallest file that keeps the look';

export function passName(record: CompressProgress): string | undefined {
    if (record.status !== 'compressing') return undefined;
    return record.stage === 'search' ? SEARCH : record.pass ? PASS_NAME[record.pass - 1] : undefined;
}
