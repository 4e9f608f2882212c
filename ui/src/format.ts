// Texts the screen shows for sizes, durations, percentages and savings, and the log line format.

const KB = 1024;
export const MB = 1024 * 1024;
const GB = 1024 * 1024 * 1024;

export function formatSize(bytes: number): string {
    if (bytes < KB) return `${bytes} B`;
    if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
    if (bytes < GB) return `${(bytes / MB).toFixed(1)} MB`;
    return `${(bytes / GB).toFixed(2)} GB`;
}

// "/out/clip (2).mp4" → "clip (2).mp4", after the last "/" or "\\".
export const fileNameOf = (path: string) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);

const twoDigits = (n: number) => String(n).padStart(2, '0');

// Fractions of a second are dropped, never rounded up, and hours never wrap into days.
export function formatDuration(seconds: number): string {
    const s = Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
    const hours = Math.floor(s / 3600);
    const minutes = Math.floor((s % 3600) / 60);
    const secs = Math.floor(s % 60);
    if (hours > 0) return `${hours}:${twoDigits(minutes)}:${twoDigits(secs)}`;
    return `${minutes}:${twoDigits(secs)}`;
}

const roundHalfUp = (x: number) => Math.floor(x + 0.5);

export function percentage(progress: number | null | undefined): number {
    return progress ? roundHalfUp(progress * 100) : 0;
}

// The completion box's note beside "input → output"; a file that did not shrink gets a warning.
export function savingNote(inputBytes: number, outputBytes: number): { smaller: boolean; text: string } {
    if (outputBytes < inputBytes) {
        return { smaller: true, text: `(${roundHalfUp((1 - outputBytes / inputBytes) * 100)}% smaller)` };
    }
    return { smaller: false, text: '(file got larger — try lower quality)' };
}

// A result that falls short of its input by more than 2 s and more than 2 % lost part of the video
// (an input cut short while the job ran, or a damaged one): the completion box warns about it.
export function shortResultNote(inputSecs: number | null, outputSecs: number | null): string | null {
    if (!Number.isFinite(inputSecs) || !Number.isFinite(outputSecs)) return null;
    const missing = (inputSecs as number) - (outputSecs as number);
    if (missing <= 2 || missing <= (inputSecs as number) * 0.02) return null;
    return `The new file is ${formatDuration(outputSecs as number)} long; the original is ${formatDuration(inputSecs as number)}`;
}

// The completion box's look line: "Looks 98.9% the same (SSIM)".
export const lookText = (ssim: number) => `Looks ${(ssim * 100).toFixed(1)}% the same (SSIM)`;

// Objects and null are written as JSON in their own key order, a missing value as nothing.
export function logLine(tag: string, value?: unknown): string {
    return `[${tag}] ${value === undefined ? '' : typeof value === 'object' ? JSON.stringify(value) : String(value)}`;
}

// What a screen reader says of the slider: "65 percent, CRF 30".
export function qualityText(quality: number, crf: number): string {
    return `${quality} percent, CRF ${crf}`;
}

// What a screen reader says of the progress bar: the pass when there are two, the percentage,
// the time left when it is known. "Pass 1 of 2: analysing, 45 percent, about 1:23 left".
export function progressText(percent: number, pass: string | undefined, timeLeft: string | null): string {
    return [pass, `${percent} percent`, timeLeft].filter(Boolean).join(', ');
}
