// The contrast of every text and of the bar and focus ring against their grounds, computed from
// the stylesheet's own values, in each theme the page follows beyond the light one (whose colours
// are fixed as they stand).
import { describe, expect, test } from 'vitest';
import css from './style.css?raw';
import { contrast, mediaBlocks, resolve, rootDeclarations } from './testing/stylesheet';

const blocks = mediaBlocks(css);
const lightCss = css.slice(0, css.indexOf('@media'));
const themeCss = (...queries: string[]) =>
    lightCss + queries.map((q) => blocks.find((b) => b.query === q)!.body).join('\n');
const DARK = '(prefers-color-scheme: dark)';
const MORE = '(prefers-contrast: more)';
const LIGHT_MORE = '(prefers-contrast: more) and (prefers-color-scheme: light)';

const THEMES: [string, Map<string, string>][] = [
    ['dark', rootDeclarations(themeCss(DARK))],
    ['dark, more contrast', rootDeclarations(themeCss(DARK, MORE))],
    ['light, more contrast', rootDeclarations(themeCss(MORE, LIGHT_MORE))],
];

// [foreground, ground, least ratio, where]: 4.5 for text, 3 for large text and for the parts
// of a control that show its state.
const PAIRS: [string, string, number, string][] = [
    ['title-text', 'page-background', 4.5, 'page title'],
    ['accent', 'page-background', 3, 'first word of the title, large and bold'],
    ['muted-text', 'page-background', 4.5, 'subtitle, loading text'],
    ['faint-text', 'page-background', 4.5, 'footer, formats line, hint'],
    ['label-text', 'page-background', 4.5, 'file picker title'],
    ['title-text', 'card', 4.5, 'file name'],
    ['faint-text', 'card', 4.5, 'fact labels, CRF note, slider ends, percentage, Change file'],
    ['muted-text', 'card', 4.5, 'speed, time left, size estimate'],
    ['status-text', 'card', 4.5, 'progress status'],
    ['label-text', 'card', 4.5, 'control labels'],
    ['label-text', 'line-grey', 4.5, 'New File'],
    ['label-text', 'frame-grey', 4.5, 'New File under the pointer'],
    ['white', 'primary', 4.5, 'primary buttons, chosen option'],
    ['white', 'primary-hover', 4.5, 'primary buttons under the pointer'],
    ['white', 'danger', 4.5, 'Cancel'],
    ['white', 'danger-hover', 4.5, 'Cancel under the pointer'],
    ['error-text', 'error-background', 4.5, 'error box'],
    ['error-text', 'card', 4.5, 'a failed file of the queue'],
    ['success-title', 'success-background', 4.5, 'completion title'],
    ['success-text', 'success-background', 4.5, 'output path, size line, look line, Show in folder, Compare'],
    ['warning', 'success-background', 4.5, 'larger-file and short-result notices'],
    ['warning', 'card', 4.5, 'target size notice'],
    ['bar', 'line-grey', 3, 'progress fill on its track'],
    ['ring', 'page-background', 3, 'focus ring'],
    ['ring', 'card', 3, 'focus ring in a card'],
];

describe.each(THEMES)('%s', (_, palette) => {
    test.each(PAIRS)('%s on %s: at least %d (%s)', (text, ground, least) => {
        expect(contrast(resolve(palette, text), resolve(palette, ground))).toBeGreaterThanOrEqual(least);
    });
});

test('the dark theme sets its own default text colour, readable on the page and the cards', () => {
    const dark = rootDeclarations(themeCss(DARK));
    for (const ground of ['page-background', 'card']) {
        expect(contrast(resolve(dark, 'text'), resolve(dark, ground))).toBeGreaterThanOrEqual(4.5);
    }
});

// The converter against colours whose luminance is known; a fault in it would let every ratio
// above pass or fail for nothing.
test.each([
    ['#fff', '#000', 21],
    ['#fff', '#777', 4.48],
    ['oklch(62.796% .25768 29.234)', '#ff0000', 1],
    ['oklch(51.975% .17686 142.495)', '#008000', 1],
    ['oklch(45.201% .31321 264.052)', '#0000ff', 1],
    ['oklch(100% 0 0)', '#000', 21],
])('contrast(%s, %s) = %d', (one, other, ratio) => {
    expect(contrast(one, other)).toBeCloseTo(ratio, 2);
});
