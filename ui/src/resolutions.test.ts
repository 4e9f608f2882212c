import { describe, expect, test } from 'vitest';
import { queueResolutions, resolutionChoices } from './resolutions';
import { queueRow, videoInfo } from './testing/fake-backend';

describe('resolutionChoices', () => {
    const labels = (width: number, height: number) =>
        resolutionChoices(videoInfo({ width, height })).map((c) => `${c.value}=${c.label}`);
    test.each([
        ['1080p landscape', 1920, 1080, ['original=Original (1920×1080)', '1080=1080p', '720=720p', '480=480p', '360=360p']],
        ['720 high', 1280, 720, ['original=Original (1280×720)', '720=720p', '480=480p', '360=360p']],
        ['480 high', 854, 480, ['original=Original (854×480)', '480=480p', '360=360p']],
        ['359 high', 640, 359, ['original=Original (640×359)']],
        ['portrait 1920 high', 1080, 1920, ['original=Original (1080×1920)', '1080=1080p', '720=720p', '480=480p', '360=360p']],
        ['no video stream', 0, 0, ['original=Original (0×0)']],
    ])('%s', (_name, width, height, expected) => {
        expect(labels(width, height)).toEqual(expected);
    });

    test('without facts all five are offered by their plain labels', () => {
        expect(resolutionChoices(null).map((c) => c.label)).toEqual([
            'Original', '1080p', '720p', '480p', '360p',
        ]);
    });
});

describe('queueResolutions', () => {
    const tall = (height: number) => queueRow(height, { facts: videoInfo({ height }) });
    test.each([
        ['no file read yet: all five', [queueRow(1, { facts: null })], ['original', '1080', '720', '480', '360']],
        ['the largest file decides', [tall(480), tall(720), tall(360)], ['original', '720', '480', '360']],
        ['all small', [tall(240)], ['original']],
    ])('%s', (_, rows, values) => {
        expect(queueResolutions(rows).map((c) => c.value)).toEqual(values);
        expect(queueResolutions(rows)[0].label).toBe('Original');
    });
});
