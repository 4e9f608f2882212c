// The settings card, the same for one file and for the queue: the mode, its picker or the quality
// slider, and the resolution.

import type { Context } from './flows';
import { formatDuration, formatSize, qualityText, savingNote } from './format';
import type { Choice } from './resolutions';
import { LookPicker, ModeChoice, TargetPicker } from './size-choice';
import { crf, type State } from './state';

// Its controls are `held` while a job or the queue runs. Only `one` file is offered the look and
// shown its estimate.
export function SettingsCard(props: {
    ctx: Context;
    state: State;
    held: boolean;
    inputBytes: number;
    choices: readonly Choice[];
    one?: boolean;
}) {
    const { ctx, state, held, one } = props;
    const { dispatch } = ctx.store;
    return (
        <section class="card settings-card">
            <ModeChoice ctx={ctx} state={state} held={held} looks={one} />
            {state.mode === 'size' ? (
                <TargetPicker ctx={ctx} state={state} held={held} inputBytes={props.inputBytes} />
            ) : state.mode === 'look' ? (
                <LookPicker ctx={ctx} state={state} held={held} />
            ) : (
                <div>
                    <label class="control-label" for="quality">
                        Quality: {state.quality}%<span class="crf">(CRF {crf(state.quality)})</span>
                    </label>
                    <input
                        id="quality"
                        class="slider"
                        type="range"
                        min={5}
                        max={100}
                        step={5}
                        value={state.quality}
                        aria-label="Quality"
                        aria-valuetext={qualityText(state.quality, crf(state.quality))}
                        disabled={held}
                        onInput={(e) =>
                            dispatch({ type: 'quality-changed', quality: Number(e.currentTarget.value) })
                        }
                    />
                    <div class="slider-ends">
                        <span>Smallest file</span>
                        <span>Best quality</span>
                    </div>
                    {one && (
                        <p class="estimate" aria-live="polite">
                            {estimateText(state, props.inputBytes)}
                        </p>
                    )}
                </div>
            )}
            <div>
                <label class="control-label resolution-label" for="resolution">
                    Resolution
                </label>
                <div class="select-wrap">
                    <select
                        id="resolution"
                        class="select"
                        value={state.resolution}
                        disabled={held}
                        onChange={(e) =>
                            dispatch({ type: 'resolution-changed', resolution: e.currentTarget.value })
                        }
                    >
                        {props.choices.map((choice) => (
                            <option key={choice.value} value={choice.value}>
                                {choice.label}
                            </option>
                        ))}
                    </select>
                </div>
            </div>
        </section>
    );
}

function estimateText(state: State, input: number): string {
    const { estimate, estimateSecs, facts } = state;
    if (estimate === 'estimating') return 'estimating…';
    if (estimate == null) return '';
    const text = `≈ ${formatSize(estimate)} ${savingNote(input, estimate).text}`;
    // A file that states a far longer playing time than its pictures hold would otherwise be
    // estimated, and later shown, at the length it claims.
    if (estimateSecs == null || !facts) return text;
    return `${text} — for ${formatDuration(estimateSecs)}, the length its pictures hold (the file states ${formatDuration(facts.duration_secs)})`;
}
