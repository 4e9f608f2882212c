// The one screen: a header, then a column of parts each shown exactly while its condition holds.

import { Component } from 'preact';
import type { BackendEvent, CompressProgress, VideoInfo } from './backend';
import { onFileDrop, type FileDrop } from './drop';
import { CompareView, openCompare } from './compare';
import { watchEstimate } from './estimate';
import { cancelJob, chooseFile, followJob, showInFolder, startJob, startOver, watchQueue, type Context } from './flows';
import { focusAfter } from './focus';
import { formatDuration, formatSize, lookText, percentage, progressText, qualityText, savingNote, shortResultNote } from './format';
import { LOOKS, LookPicker, ModeChoice, TargetPicker } from './size-choice';
import { QueueButtons, QueueView } from './queue-view';
import { blocked, crf, isDone, queued, resolutionChoices, type State } from './state';
import { passName } from './target';
import { timeLeftFor } from './time-left';

// The screen follows the store, and listens for File > Open... (which works in every state, also
// while a job runs) and for drops (which ignore themselves during a job) for as long as it is up.
// A control that a change of state takes away would leave the keyboard's focus nowhere: the focus
// goes where the next step starts (see focusAfter). A class rather than hooks: the page then ships
// no hooks runtime.
export class App extends Component<Context> {
    private stops: (() => void)[] = [];
    private torn = false;

    override componentDidMount(): void {
        const ctx = this.props;
        let shown = ctx.store.get();
        this.stops.push(
            ctx.store.subscribe(() => {
                const before = shown;
                shown = ctx.store.get();
                const target = focusAfter(before, shown);
                this.forceUpdate(() => target && document.querySelector<HTMLElement>(target)?.focus());
            }),
        );
        // Catch anything dispatched between the first render and the subscription.
        this.forceUpdate();
        this.stops.push(watchEstimate(ctx));
        void followJob(ctx);
        watchQueue(ctx);
        const events: [BackendEvent, (payload: unknown) => void][] = [
            ['menu-open', () => void chooseFile(ctx)],
            ['file-drop', (drop) => onFileDrop(ctx, drop as FileDrop)],
        ];
        for (const [event, run] of events) {
            ctx.backend.listen(event, run).then(
                (stop) => (this.torn ? stop() : this.stops.push(stop)),
                () => {},
            );
        }
    }

    override componentWillUnmount(): void {
        this.torn = true;
        for (const stop of this.stops) stop();
    }

    override render() {
        return <Screen ctx={this.props} state={this.props.store.get()} />;
    }
}

function Screen({ ctx, state }: { ctx: Context; state: State }) {
    const { facts, compressing, error } = state;
    const done = isDone(state);
    const queue = queued(state.queue) ? state.queue : null;
    return (
        <div class="page">
            <header class="header">
                <h1 class="title">
                    <span class="accent">Clip</span>Squeeze
                </h1>
                <p class="subtitle">Desktop — No size limits</p>
            </header>
            <main class="column">
                {queue ? <QueueView ctx={ctx} state={state} queue={queue} /> : <OneFile ctx={ctx} state={state} />}
                {error && (
                    <div class="error-box" role="alert" tabIndex={-1}>
                        {error}
                        {state.errorDetail && <p class="error-detail">{state.errorDetail}</p>}
                    </div>
                )}
                {queue && (
                    <div class="buttons">
                        <QueueButtons ctx={ctx} state={state} queue={queue} />
                    </div>
                )}
                {/* Cancel stays within reach while a job runs, also while another file loads. */}
                {!queue && (facts || compressing) && (
                    <div class="buttons">
                        {compressing ? (
                            <button class="btn danger" onClick={() => void cancelJob(ctx)}>
                                Cancel
                            </button>
                        ) : (
                            <>
                                <button class="btn primary" disabled={!done && blocked(state)} onClick={() => void startJob(ctx)}>
                                    {done ? 'Compress Again' : 'Compress Video'}
                                </button>
                                {done && (
                                    <button class="btn secondary" onClick={() => startOver(ctx)}>
                                        New File
                                    </button>
                                )}
                            </>
                        )}
                    </div>
                )}
                <footer class="footer">
                    Powered by native ffmpeg — no file size limits, no internet required
                </footer>
            </main>
            <div class="spoken" role="status">
                {state.announcement}
            </div>
        </div>
    );
}

// The one file's parts of the column, above its error box and buttons.
function OneFile({ ctx, state }: { ctx: Context; state: State }) {
    const { facts, loading, compressing, progress, job } = state;
    const done = isDone(state);
    return (
        <>
            {!facts && !loading && <FilePicker onPick={() => void chooseFile(ctx)} />}
            {loading && <Loading />}
            {facts && (
                <FactsCard facts={facts} canChange={!compressing} onChange={() => startOver(ctx)} />
            )}
            {facts && !done && (
                <SettingsCard
                    ctx={ctx}
                    state={state}
                    inputBytes={facts.file_size_bytes}
                    choices={resolutionChoices(facts)}
                    one
                />
            )}
            {progress && (compressing || done) && (
                <section class="card">
                    {job && job.path !== state.selectedPath && (
                        <p class="job-source">Source: {job.facts.file_name}</p>
                    )}
                    <ProgressPanel record={progress} durationSecs={job?.facts.duration_secs} />
                </section>
            )}
            {done && progress?.output_path && (
                <CompletionBox
                    ctx={ctx}
                    path={progress.output_path}
                    state={state}
                    onShow={() => showInFolder(ctx, progress.output_path!)}
                />
            )}
            {done && state.compare && (
                <CompareView ctx={ctx} compare={state.compare} durationSecs={outputSecs(state)} />
            )}
        </>
    );
}

function FilePicker({ onPick }: { onPick: () => void }) {
    return (
        <button class="picker" onClick={onPick}>
            <div class="picker-symbol" aria-hidden="true">
                📁
            </div>
            <p class="picker-title">Select a video file</p>
            <p class="picker-formats">MP4, MKV, MOV, AVI, WebM, and more</p>
            <p class="picker-hint">or use File → Open (Ctrl+O)</p>
        </button>
    );
}

function Loading() {
    return (
        <div class="loading">
            <div class="spinner" />
            <p>Reading video info...</p>
        </div>
    );
}

function FactsCard(props: { facts: VideoInfo; canChange: boolean; onChange: () => void }) {
    const { facts } = props;
    const items: [string, string][] = [
        ['Size', formatSize(facts.file_size_bytes)],
        ['Duration', formatDuration(facts.duration_secs)],
        ['Resolution', `${facts.width}×${facts.height}`],
        ['Codec', facts.codec],
    ];
    return (
        <section class="card facts-card">
            <div class="file-row">
                <h2 class="file-name" title={facts.file_name} tabIndex={-1}>
                    {facts.file_name}
                </h2>
                {props.canChange && (
                    <button class="change-file" onClick={props.onChange}>
                        Change file
                    </button>
                )}
            </div>
            <dl class="facts">
                {items.map(([label, value]) => (
                    <div key={label}>
                        <dt class="fact-label">{label}</dt>
                        <dd class="fact-value">{value}</dd>
                    </div>
                ))}
            </dl>
        </section>
    );
}

// The queue's settings are the same card: its controls are held while `state.compressing`. Only
// `one` file is offered the look and shown its estimate.
export function SettingsCard(props: {
    ctx: Context;
    state: State;
    inputBytes: number;
    choices: readonly { value: string; label: string }[];
    one?: boolean;
}) {
    const { ctx, state, one } = props;
    const { dispatch } = ctx.store;
    return (
        <section class="card settings-card">
            <ModeChoice ctx={ctx} state={state} looks={one} />
            {state.mode === 'size' ? (
                <TargetPicker ctx={ctx} state={state} inputBytes={props.inputBytes} />
            ) : state.mode === 'look' ? (
                <LookPicker ctx={ctx} state={state} />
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
                        disabled={state.compressing}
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
                            {estimateText(state.estimate, props.inputBytes)}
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
                        disabled={state.compressing}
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

// One file's progress, or the queue's over its `file` (which then stands for the pass).
export function ProgressPanel({ record, durationSecs, file }: { record: CompressProgress; durationSecs?: number; file?: string }) {
    const percent = percentage(record.progress);
    const timeLeft = timeLeftFor(record, durationSecs);
    const pass = file ?? passName(record);
    return (
        <div class="progress">
            <div class="progress-row">
                <span class="progress-status">{file ?? (pass ? `${pass}...` : record.status === 'done' ? 'Complete!' : 'Compressing (H.264 re-encoding)...')}</span>
                {record.speed && <span class="progress-speed">{record.speed}</span>}
                {timeLeft && <span class="time-left">{timeLeft}</span>}
            </div>
            <Bar
                label={file ? 'Queue progress' : 'Compression progress'}
                percent={percent}
                text={progressText(percent, pass, timeLeft)}
            />
            <div class="progress-percent" aria-hidden="true">
                {percent}%
            </div>
        </div>
    );
}

export function Bar({ label, percent, text }: { label: string; percent: number; text?: string }) {
    return (
        <div class="track" role="progressbar" aria-label={label} aria-valuenow={percent} aria-valuetext={text}>
            <div class="fill" style={{ width: `${percent}%` }} />
        </div>
    );
}

function estimateText(estimate: State['estimate'], input: number): string {
    if (estimate === 'estimating') return 'estimating…';
    return estimate == null ? '' : `≈ ${formatSize(estimate)} ${savingNote(input, estimate).text}`;
}

const outputSecs = ({ outputDuration, job }: State) => outputDuration ?? job?.facts.duration_secs ?? 0;

// Every figure here is the job's own: its input's size and length against its output's.
function CompletionBox(props: { ctx: Context; path: string; state: State; onShow: () => void }) {
    const { path, state, onShow } = props;
    const { job, outputSize, outputDuration, lookCheck, progress } = state;
    const shortNote = job && outputSize != null && shortResultNote(job.facts.duration_secs, outputDuration);
    const ssim = lookCheck?.ssim;
    const level = LOOKS.find(([id]) => id === lookCheck?.level);
    return (
        <div class="success-box">
            <p class="success-title">Compression complete!</p>
            <p class="success-path">{path}</p>
            {job && outputSize != null && <SizeLine input={job.facts.file_size_bytes} output={outputSize} />}
            {shortNote && <p class="short-result">{shortNote}</p>}
            {ssim != null && (
                <p class="success-sizes">
                    {lookText(ssim)}
                    {!state.compare && (
                        <button class="compare-btn" onClick={() => openCompare(props.ctx, outputSecs(state))}>
                            Compare
                        </button>
                    )}
                </p>
            )}
            {job?.look && lookCheck && (
                <p class="success-sizes">
                    Level reached: {level ? level[1] : 'below Good'}
                    {progress?.crf != null && ` (CRF ${progress.crf})`}
                </p>
            )}
            <button class="show-folder" onClick={onShow}>
                Show in folder
            </button>
        </div>
    );
}

function SizeLine({ input, output }: { input: number; output: number }) {
    const note = savingNote(input, output);
    return (
        <p class="success-sizes">
            {formatSize(input)} → {formatSize(output)}
            <span class={note.smaller ? 'saving' : 'larger'}>{note.text}</span>
        </p>
    );
}
