// The settings that stay between runs: asked for once the screen is up (the first paint waits
// for nothing), put on screen where the user has not set them yet, and sent to the backend
// whenever the user changes one (the backend writes them a moment later, and when the program
// quits). A run starts from them: a new file and a start over go back to them, as they went back
// to the program's defaults before.

import type { StoredSettings } from './backend';
import { logLine } from './format';
import type { Context } from './flows';
import { DEFAULT_SETTINGS, type Action, type Settings } from './state';

import { targetBytes, type Mode } from './target';

const MODES: readonly string[] = ['quality', 'size', 'look'];

// The backend checks every value; a null, or anything else this page would not offer, is the default.
export function fromStored(stored: StoredSettings | null): Settings {
    const s = stored ?? ({} as Partial<StoredSettings>);
    const text = (value: unknown, fallback: string) => (typeof value === 'string' && value ? value : fallback);
    return {
        mode: (MODES.includes(s.mode ?? '') ? s.mode : DEFAULT_SETTINGS.mode) as Mode,
        quality: typeof s.quality === 'number' ? s.quality : DEFAULT_SETTINGS.quality,
        target: typeof s.target_mb === 'number' && s.target_mb > 0 ? String(s.target_mb) : null,
        resolution: text(s.resolution, DEFAULT_SETTINGS.resolution),
        look: text(s.look, DEFAULT_SETTINGS.look),
        queueFolder: typeof s.queue_folder === 'string' && s.queue_folder ? s.queue_folder : null,
    };
}

// A target that is no size (half typed, cleared) is no setting.
export function toStored(settings: Settings): StoredSettings {
    const target = settings.target ?? '';
    return {
        mode: settings.mode,
        quality: settings.quality,
        target_mb: targetBytes(target) == null ? null : Number(target),
        resolution: settings.resolution,
        look: settings.look,
        queue_folder: settings.queueFolder,
    };
}

// The setting each of the user's own actions sets.
function chosen(action: Action): Partial<Settings> | null {
    switch (action.type) {
        case 'quality-changed':
            return { quality: action.quality };
        case 'resolution-changed':
            return { resolution: action.resolution };
        case 'mode-changed':
            return { mode: action.mode };
        case 'target-changed':
            return { target: action.target };
        case 'look-changed':
            return { look: action.look };
        case 'queue-folder-chosen':
            return { queueFolder: action.folder };
        default:
            return null;
    }
}

// For the app's life; returns what ends it.
export function keepSettings(ctx: Context): () => void {
    const { store, backend } = ctx;
    const log = (tag: string, value: unknown) => void backend.writeLog(logLine(tag, value)).catch(() => {});
    // What the user chose so far; until the file's settings are in, only the keys touched.
    let kept: Partial<Settings> = {};
    let loaded = false;
    let stopped = false;
    const save = () =>
        void backend.saveSettings(toStored({ ...DEFAULT_SETTINGS, ...kept })).catch((reason: unknown) => log('settings-error', String(reason)));
    const stopWatch = store.watch((action) => {
        if (action.type === 'settings-reset') {
            kept = { ...DEFAULT_SETTINGS };
            backend.resetSettings().catch((reason: unknown) => log('settings-error', String(reason)));
            return;
        }
        const change = chosen(action);
        if (!change) return;
        kept = { ...kept, ...change };
        if (loaded) save();
    });
    // A file that cannot be read is the defaults; the backend has said why in the log.
    void backend
        .loadSettings()
        .catch(() => null)
        .then((stored) => {
            if (stopped) return;
            const touched = Object.keys(kept) as (keyof Settings)[];
            const settings = fromStored(stored);
            kept = { ...settings, ...kept };
            loaded = true;
            store.dispatch({ type: 'settings-loaded', settings, keep: touched });
            if (touched.length) save();
        });
    return () => {
        stopped = true;
        stopWatch();
    };
}
