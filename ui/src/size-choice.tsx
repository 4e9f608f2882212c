// The settings card's choice between a quality, a target size and a look, and the pickers of a
// target and of a look.

import type { Context } from './flows';
import type { State } from './state';
import { TARGET_PRESETS, targetNotice, type Mode } from './target';

// One option of a choice: a native radio button, so that a choice is one stop for Tab and the
// arrow keys move within it, drawn as its label.
function Option(props: { group: string; on: boolean; held: boolean; pick: () => void; label: string }) {
    return (
        <label class={props.on ? 'chip on' : 'chip'}>
            <input
                type="radio"
                name={props.group}
                checked={props.on}
                disabled={props.held}
                onChange={props.pick}
            />
            {props.label}
        </label>
    );
}

// The looks a job may keep, closest first, as the backend names them.
export const LOOKS: [string, string][] = [
    ['indistinguishable', 'Indistinguishable'],
    ['very_close', 'Very close'],
    ['good', 'Good'],
];

// What every picker is given: the settings it shows, and whether a running job holds them.
interface PickerProps {
    ctx: Context;
    state: State;
    held: boolean;
}

// The queue aims at a quality or a size only: `looks` offers the third mode to one file.
export function ModeChoice({ ctx, state, held, looks }: PickerProps & { looks?: boolean | undefined }) {
    const option = (mode: Mode, label: string) => (
        <Option
            group="mode"
            on={state.mode === mode}
            held={held}
            pick={() => ctx.store.dispatch({ type: 'mode-changed', mode })}
            label={label}
        />
    );
    return (
        <div class="modes" role="radiogroup" aria-label="Compress by">
            {option('quality', 'Quality')}
            {option('size', 'Target size')}
            {looks && option('look', 'Same look')}
        </div>
    );
}

export function LookPicker({ ctx, state, held }: PickerProps) {
    return (
        <div class="targets" role="radiogroup" aria-label="Look">
            {LOOKS.map(([look, label]) => (
                <Option
                    group="look"
                    on={state.look === look}
                    held={held}
                    pick={() => ctx.store.dispatch({ type: 'look-changed', look })}
                    label={label}
                />
            ))}
        </div>
    );
}

export function TargetPicker({ ctx, state, held, inputBytes }: PickerProps & { inputBytes: number }) {
    const set = (target: string) => ctx.store.dispatch({ type: 'target-changed', target });
    const notice = targetNotice(state.target, inputBytes);
    return (
        <div>
            <label class="control-label" for="target">
                Target size
            </label>
            <div class="targets" role="group" aria-label="Target size">
                {TARGET_PRESETS.map((mb) => (
                    <Option
                        group="target"
                        on={Number(state.target) === mb}
                        held={held}
                        pick={() => set(String(mb))}
                        label={`${mb} MB`}
                    />
                ))}
                <input
                    id="target"
                    class="chip"
                    inputMode="decimal"
                    aria-label="Target size in MB"
                    aria-invalid={!!notice}
                    aria-describedby={notice ? 'target-notice' : undefined}
                    value={state.target}
                    disabled={held}
                    onInput={(e) => set(e.currentTarget.value)}
                />
                MB
            </div>
            {notice && (
                <p class="target-notice" id="target-notice">
                    {notice}
                </p>
            )}
        </div>
    );
}
