// Compare: one moment of the original and of the finished file, at the output's size, split by a
// line the user drags or side by side, with a timeline to pick the moment. The backend makes the
// two pictures and serves them itself; the view going away, for whatever reason, lets them go.

import { Component } from 'preact';
import { reasonText, type Context } from './flows';
import { formatDuration } from './format';
import { NewestAnswer } from './newest-answer';
import type { Compare } from './state';

export const MOMENT_DELAY_MS = 250;

// The view's asking for pictures, one per app (the app makes it): only the newest answer is shown,
// and the pictures on screen stay until it comes.
export class CompareFlow {
    private readonly newest = new NewestAnswer();

    constructor(private readonly ctx: Context) {}

    // Asks for the pictures at `at` seconds of the output: at once, or once the timeline has rested.
    show(at: number, delay = MOMENT_DELAY_MS): void {
        const { store, backend } = this.ctx;
        const { job, progress, compare } = store.get();
        const outputPath = progress?.output_path;
        if (!job || !outputPath) return;
        store.dispatch({ type: 'compare', compare: { at, frames: compare?.frames ?? null, error: null } });
        const put = (more: Partial<Compare>) => {
            const open = store.get().compare;
            if (open) store.dispatch({ type: 'compare', compare: { ...open, ...more } });
        };
        this.newest.ask(
            () => backend.compareFrames({ inputPath: job.path, outputPath, resolution: job.resolution ?? 'original', atSecs: at }),
            (frames) => put({ frames, error: null }),
            (reason) => put({ error: reasonText(reason) }),
            delay,
        );
    }

    // The middle of the result first: the start of a clip is often a dark or still picture.
    open(durationSecs: number): void {
        this.show(durationSecs / 2, 0);
    }

    close(): void {
        this.newest.drop();
        this.ctx.store.dispatch({ type: 'compare', compare: null });
    }

    // The app going away: nothing it asked for lands in its store any more.
    stop(): void {
        this.newest.drop();
    }
}

interface Props {
    ctx: Context;
    flow: CompareFlow;
    compare: Compare;
    durationSecs: number;
}

export class CompareView extends Component<Props, { split: number; side: boolean }> {
    override state = { split: 50, side: false };

    override componentWillUnmount(): void {
        this.props.ctx.backend.compareClose().catch(() => {});
    }

    override render() {
        const { flow, compare, durationSecs } = this.props;
        const { split, side } = this.state;
        const { frames, at } = compare;
        const when = formatDuration(frames?.at_secs ?? at);
        return (
            <section class="card compare" aria-label="Compare">
                {frames && (
                    <div
                        class={side ? 'pictures side' : 'pictures'}
                        style={side ? undefined : { maxWidth: `${frames.width}px` }}
                    >
                        <img src={frames.original} alt={`Original at ${when}`} width={frames.width} height={frames.height} />
                        <img
                            src={frames.result}
                            alt={`Result at ${when}`}
                            width={frames.width}
                            height={frames.height}
                            style={side ? undefined : { clipPath: `inset(0 0 0 ${split}%)` }}
                        />
                        {!side && (
                            <>
                                <div class="split-line" style={{ left: `${split}%` }} />
                                <input
                                    type="range"
                                    class="split"
                                    aria-label="Split between original and result"
                                    aria-valuetext={`${split} percent original`}
                                    value={split}
                                    onInput={(e) => this.setState({ split: Number(e.currentTarget.value) })}
                                />
                            </>
                        )}
                    </div>
                )}
                <div class="slider-ends" aria-hidden="true">
                    <span>Original</span>
                    <span>Result</span>
                </div>
                {compare.error && (
                    <p role="alert">
                        {compare.error}
                    </p>
                )}
                <label class="control-label" for="moment">
                    Moment: {formatDuration(at)}
                </label>
                <input
                    id="moment"
                    class="slider"
                    type="range"
                    min={0}
                    max={durationSecs}
                    step={0.1}
                    value={at}
                    aria-valuetext={formatDuration(at)}
                    onInput={(e) => flow.show(Number(e.currentTarget.value))}
                />
                <div class="compare-row">
                    <label>
                        <input type="checkbox" checked={side} onChange={() => this.setState({ side: !side })} />
                        Side by side
                    </label>
                    <button class="change-file" onClick={() => flow.close()}>
                        Close
                    </button>
                </div>
            </section>
        );
    }
}
