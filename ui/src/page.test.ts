import { describe, expect, test } from 'vitest';
import html from '../index.html?raw';
import css from './style.css?raw';
import { mediaBlocks } from './testing/stylesheet';

// The light palette is every declaration outside the blocks for a dark theme or for more
// contrast: none of those may touch it.
const themed = /prefers-color-scheme: dark|prefers-contrast: more/;
const light = mediaBlocks(css)
    .filter((block) => themed.test(block.query))
    .reduce((rest, block) => rest.replace(block.body, ''), css);

describe('the palette, by role, exactly as written', () => {
    const declared = new Map<string, string>();
    for (const [, role, value] of light.matchAll(/--([a-z-]+):\s*([^;]+);/g)) {
        expect(declared.has(role), `--${role} declared twice`).toBe(false);
        declared.set(role, value.trim());
    }
    test.each([
        ['page-background', 'oklch(98.5% .002 247.839)'],
        ['white', '#fff'],
        ['line-grey', 'oklch(92.8% .006 264.531)'],
        ['frame-grey', 'oklch(87.2% .01 258.338)'],
        ['faint-text', 'oklch(70.7% .022 261.325)'],
        ['muted-text', 'oklch(55.1% .027 264.364)'],
        ['status-text', 'oklch(44.6% .03 256.802)'],
        ['label-text', 'oklch(37.3% .034 259.733)'],
        ['title-text', 'oklch(21% .034 264.665)'],
        ['accent', 'oklch(58.5% .233 277.117)'],
        ['primary', 'oklch(51.1% .262 276.966)'],
        ['primary-hover', 'oklch(45.7% .24 277.023)'],
        ['pale-primary', 'oklch(96.2% .018 272.314)'],
        ['soft-primary', 'oklch(67.3% .182 276.935)'],
        ['danger', 'oklch(57.7% .245 27.325)'],
        ['danger-hover', 'oklch(50.5% .213 27.518)'],
        ['error-background', 'oklch(97.1% .013 17.38)'],
        ['error-border', 'oklch(88.5% .062 18.334)'],
        ['error-text', 'oklch(44.4% .177 26.899)'],
        ['success-background', 'oklch(98.2% .018 155.826)'],
        ['success-border', 'oklch(92.5% .084 155.995)'],
        ['success-title', 'oklch(44.8% .119 151.328)'],
        ['success-text', 'oklch(52.7% .154 150.069)'],
        ['warning', 'oklch(66.6% .179 58.318)'],
    ])('--%s', (role, value) => {
        expect(declared.get(role)).toBe(value);
    });

    test('hover looks exist only for pointers that can hover', () => {
        const outside = css.replace(/@media \(hover: hover\) \{[\s\S]*$/, '');
        expect(outside).not.toContain(':hover');
        expect(css).toMatch(/@media \(hover: hover\) \{[\s\S]*\.picker:hover[\s\S]*\.primary:hover/);
    });
});

describe('the HTML shell', () => {
    const doc = new DOMParser().parseFromString(html, 'text/html');
    test('language, character set, viewport and title', () => {
        expect(doc.documentElement.lang).toBe('en');
        expect(doc.querySelector('meta[charset]')!.getAttribute('charset')).toBe('UTF-8');
        expect(doc.querySelector('meta[name=viewport]')!.getAttribute('content')).toBe(
            'width=device-width, initial-scale=1.0',
        );
        expect(doc.title).toBe('ClipSqueeze - Desktop');
    });

    test('icon, one module script, no inline script, an empty #root', () => {
        const icon = doc.querySelector('link[rel=icon]')!;
        expect(icon.getAttribute('href')).toBe('/favicon-32x32.png');
        expect(icon.getAttribute('type')).toBe('image/png');
        const scripts = [...doc.querySelectorAll('script')];
        expect(scripts.map((s) => [s.type, s.textContent])).toEqual([['module', '']]);
        expect(doc.getElementById('root')!.childNodes).toHaveLength(0);
    });
});
