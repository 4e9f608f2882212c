import { describe, expect, test } from 'vitest';
import { fileNameOf, formatDuration, formatSize, logLine, percentage, savingNote, shortResultNote } from './format';

describe('formatSize', () => {
    test.each([
        [0, '0 B'],
        [1023, '1023 B'],
        [1024, '1.0 KB'],
        [1536, '1.5 KB'],
        [1048575, '1024.0 KB'],
        [1048576, '1.0 MB'],
        [52428800, '50.0 MB'],
        [1073741823, '1024.0 MB'],
        [1073741824, '1.00 GB'],
        [1610612736, '1.50 GB'],
        [5 * 1099511627776, '5120.00 GB'],
    ])('%d bytes → %s', (bytes, text) => {
        expect(formatSize(bytes)).toBe(text);
    });
});

describe('formatDuration', () => {
    test.each([
        [0, '0:00'],
        [0.999, '0:00'],
        [59.9, '0:59'],
        [60, '1:00'],
        [125.4, '2:05'],
        [3599, '59:59'],
        [3600, '1:00:00'],
        [3725.7, '1:02:05'],
        [86399, '23:59:59'],
        [90000, '25:00:00'],
    ])('%d s → %s', (seconds, text) => {
        expect(formatDuration(seconds)).toBe(text);
    });
});

describe('percentage', () => {
    test.each([
        [null, 0],
        [undefined, 0],
        [0, 0],
        [0.004, 0],
        [0.005, 1],
        [0.125, 13],
        [0.5, 50],
        [0.994, 99],
        [0.995, 100],
        [1, 100],
    ])('progress %s → %d%', (progress, percent) => {
        expect(percentage(progress)).toBe(percent);
    });
});

describe('savingNote', () => {
    test.each([
        [1000, 400, true, '(60% smaller)'],
        [1000, 995, true, '(1% smaller)'],
        [1000, 996, true, '(0% smaller)'],
        [200, 199, true, '(1% smaller)'],
        [1000, 1000, false, '(file got larger — try lower quality)'],
        [1000, 1001, false, '(file got larger — try lower quality)'],
        [0, 0, false, '(file got larger — try lower quality)'],
    ])('%d → %d bytes', (input, output, smaller, text) => {
        expect(savingNote(input, output)).toEqual({ smaller, text });
    });
});

describe('logLine', () => {
    test.each([
        ['file-selected', '/videos/a b.mp4', '[file-selected] /videos/a b.mp4'],
        ['cancel', '', '[cancel] '],
        ['compress-done', null, '[compress-done] null'],
        ['tag', undefined, '[tag] '],
        ['tag', 42.5, '[tag] 42.5'],
        ['compress-start', { quality: 65, resolution: 'original', crf: 30, outputPath: '/o.mp4' },
            '[compress-start] {"quality":65,"resolution":"original","crf":30,"outputPath":"/o.mp4"}'],
        ['probe-result', { z: 1, a: 'x' }, '[probe-result] {"z":1,"a":"x"}'],
    ])('[%s] %j', (tag, value, line) => {
        expect(logLine(tag, value)).toBe(line);
    });
});

describe('shortResultNote', () => {
    test.each([
        ['18 s of 60 s', 60, 18, 'The new file is 0:18 long; the original is 1:00'],
        ['2 s short of 60 s is within the 2 s allowance', 60, 58, null],
        ['2.5 s short of 60 s', 60, 57.5, 'The new file is 0:57 long; the original is 1:00'],
        ['3 s short of 1 hour is within 2 %', 3600, 3597, null],
        ['80 s short of 1 hour is more than 2 %', 3600, 3520, 'The new file is 58:40 long; the original is 1:00:00'],
        ['a longer result', 60, 61, null],
        ['an unknown output length', 60, null, null],
        ['an unknown input length', null, 18, null],
    ])('%s', (_name, input, output, note) => {
        expect(shortResultNote(input, output)).toBe(note);
    });
});

describe('fileNameOf', () => {
    test.each([
        ['/out/clip (2).mp4', 'clip (2).mp4'],
        ['C:\\Videos\\clip (2).mp4', 'clip (2).mp4'],
        ['clip.mp4', 'clip.mp4'],
    ])('%s → %s', (path, name) => {
        expect(fileNameOf(path)).toBe(name);
    });
});
