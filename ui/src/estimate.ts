// The size a quality job would write, shown beside the settings before the user compresses: asked
// of the backend a moment after the slider or the resolution stops moving, and only the newest
// question's answer counts (the backend stops an estimate that a newer one replaces).

import type { Context } from './flows';
import { NewestAnswer } from './newest-answer';
import { queued } from './queue-state';
import { isCompressing, isDone, type State } from './state';

export const ESTIMATE_DELAY_MS = 400;

// What the estimate depends on, as one text; null when none is wanted: another mode, no file,
// a job running or done, the queue on screen.
export function estimateKey(s: State): string | null {
    const wanted = s.mode === 'quality' && s.facts && !s.loading && !isCompressing(s) && !isDone(s) && !queued(s.queue);
    return wanted ? JSON.stringify([s.selectedPath, s.quality, s.resolution]) : null;
}

// Follows the store for as long as the returned function is not called.
export function watchEstimate({ store, backend }: Context): () => void {
    let key: string | null = null;
    const newest = new NewestAnswer();
    const show = (estimate: State['estimate'], measuredSecs: number | null = null) =>
        store.dispatch({ type: 'estimate', estimate, measuredSecs });
    const stop = store.subscribe(() => {
        const state = store.get();
        const next = estimateKey(state);
        if (next === key) return;
        key = next;
        newest.drop();
        show(next ? 'estimating' : null);
        if (!next) return;
        const { selectedPath, facts, quality, resolution } = state;
        newest.ask(
            () =>
                backend.estimateSize({
                    inputPath: selectedPath!,
                    quality,
                    resolution,
                    preset: 'veryfast',
                    durationSecs: facts!.duration_secs,
                }),
            (estimate) => show(estimate.bytes, estimate.measured_secs ?? null),
            // Replaced or stopped: a newer question is on its way, or none is wanted. A current
            // one that failed shows nothing: the estimate never holds anything up.
            () => show(null),
            ESTIMATE_DELAY_MS,
        );
    });
    return () => {
        stop();
        newest.drop();
    };
}
