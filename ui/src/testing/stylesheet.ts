// Reads the stylesheet's own text: its media blocks, the palette each theme declares, and the
// contrast of two colours as WCAG 2.1 defines it, computed from the values as written.

export interface Block {
    query: string;
    body: string;
}

// Every top-level @media block, with its body, by matching braces.
export function mediaBlocks(css: string): Block[] {
    const blocks: Block[] = [];
    for (const found of css.matchAll(/@media ([^{]+)\{/g)) {
        let depth = 1;
        let at = found.index + found[0].length;
        const start = at;
        for (; depth > 0; ++at) depth += css[at] === '{' ? 1 : css[at] === '}' ? -1 : 0;
        blocks.push({ query: found[1].trim(), body: css.slice(start, at - 1) });
    }
    return blocks;
}

// The custom properties of the :root rules in `css`, later ones over earlier ones, and its
// `color` under the key "text".
export function rootDeclarations(css: string): Map<string, string> {
    const declared = new Map<string, string>();
    for (const rule of css.matchAll(/:root \{([^}]*)\}/g)) {
        for (const [, name, value] of rule[1].matchAll(/(--[a-z-]+|(?<![-a-z])color):\s*([^;]+);/g)) {
            declared.set(name === 'color' ? 'text' : name.slice(2), value.trim());
        }
    }
    return declared;
}

// A role's colour with every var() followed.
export function resolve(palette: Map<string, string>, role: string): string {
    let value = palette.get(role);
    for (let hops = 0; value?.startsWith('var(--'); ++hops) {
        if (hops > 10) throw new Error(`var() loop at --${role}`);
        value = palette.get(value.slice(6, -1));
    }
    if (value == null) throw new Error(`no --${role}`);
    return value;
}

// Linear sRGB of a colour written as "#fff", "#rrggbb" or "oklch(L% C H)"; out-of-gamut
// channels are clipped, as the browser shows them.
export function linearRgb(text: string): [number, number, number] {
    const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text);
    if (hex) {
        const digits = hex[1].length === 3 ? [...hex[1]].map((d) => d + d) : hex[1].match(/../g)!;
        return digits.map((d) => {
            const v = parseInt(d, 16) / 255;
            return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
        }) as [number, number, number];
    }
    const lch = /^oklch\(([\d.]+)% ([\d.]+) ([\d.]+)\)$/.exec(text);
    if (!lch) throw new Error(`not a colour this reads: ${text}`);
    const [L, C, h] = [Number(lch[1]) / 100, Number(lch[2]), (Number(lch[3]) * Math.PI) / 180];
    const [a, b] = [C * Math.cos(h), C * Math.sin(h)];
    const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
    const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
    const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
    const rgb = [
        4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
        -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
        -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
    ];
    return rgb.map((v) => Math.min(1, Math.max(0, v))) as [number, number, number];
}

export function luminance(text: string): number {
    const [r, g, b] = linearRgb(text);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrast(one: string, other: string): number {
    const [high, low] = [luminance(one), luminance(other)].sort((x, y) => y - x);
    return (high + 0.05) / (low + 0.05);
}
