import { describe, expect, test } from 'vitest';
import { defaultOutputName } from './output-name';

describe('defaultOutputName', () => {
    test.each([
        ['holiday.mp4', 'holiday_compressed.mp4'],
        ['clip', 'clip_compressed.mp4'],
        ['clip.', 'clip._compressed.mp4'],
        ['clip.final.mov', 'clip.final_compressed.mp4'],
        ['.hidden', '_compressed.mp4'],
        ['CAMERA.MTS', 'CAMERA_compressed.mp4'],
        ['', '_compressed.mp4'],
    ])('%j → %j', (name, expected) => {
        expect(defaultOutputName(name)).toBe(expected);
    });
});

describe('defaultOutputName within the 255-byte name limit', () => {
    const bytes = (text: string) => new TextEncoder().encode(text).length;
    test.each([
        ['ASCII stem of exactly 240 bytes stays whole', 'a'.repeat(240) + '.mkv', 'a'.repeat(240)],
        ['ASCII stem of 241 bytes loses one', 'a'.repeat(241) + '.mkv', 'a'.repeat(240)],
        ['two-byte characters', 'é'.repeat(200) + '.mov', 'é'.repeat(120)],
        ['a three-byte character that would straddle the limit is left out', 'a' + '日'.repeat(100), 'a' + '日'.repeat(79)],
        ['four-byte characters (surrogate pairs in the page) stay whole', '😀'.repeat(70) + '.mp4', '😀'.repeat(60)],
    ])('%s', (_name, fileName, stem) => {
        const name = defaultOutputName(fileName);
        expect(name).toBe(`${stem}_compressed.mp4`);
        expect(bytes(name)).toBeLessThanOrEqual(255);
        // No half of a surrogate pair: the name survives a round trip through UTF-8.
        expect(new TextDecoder().decode(new TextEncoder().encode(name))).toBe(name);
    });
});
