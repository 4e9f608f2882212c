// The name the Save dialog offers for a job's output.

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
