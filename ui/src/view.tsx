// The one screen: a header, then a column of parts each shown exactly while its condition holds.

import { Component } from 'preact';
import type { BackendEvent, VideoInfo } from './backend';
import { onFileDrop, type FileDrop } from './drop';
import { CompareFlow, CompareView } from './compare';
import { watchEstimate } from './estimate';
import { cancelJob, chooseFile, followJob, showInFolder, startJob, startOver, watchQueue, type Context } from './flows';
import { focusAfter } from './focus';
import { fileNameOf, formatDuration, formatSize, lookText, savingNote, shortResultNote } from './format';
import { ProgressPanel } from './progress-panel';
import { queued } from './queue-state';
import { QueueButtons, QueueView } from './queue-view';
import { resolutionChoices } from './resolutions';
import { keepSettings } from './settings';
import { SettingsCard } from './settings-card';
import { LOOKS } from './size-choice';
import { blocked, isCompressing, isDone, type State } from './state';

// The screen follows the store, and listens for File > Open... (which works in every state, also
// while a job runs) and for drops (which ignore themselves during a job) for as long as it is up.
// A control that a change of state takes away would leave the keyboard's focus nowhere: the focus
// goes where the next step starts (see focusAfter). A class rather than hooks: the page then ships
// no hooks runtime. Whatever a flow keeps between its steps is the app's own (the store, the
// watches, Compare's flow), so that two apps never share it.
export class App extends Component<Context> {
    private stops: (() => void)[] = [];
    private torn = false;
    private readonly compare = new CompareFlow(this.props);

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
        this.stops.push(watchEstimate(ctx), () => this.compare.stop(), keepSettings(ctx));
        void followJob(ctx);
        watchQueue(ctx);
        const events: [BackendEvent, (payload: unknown) => void][] = [
            ['menu-open', () => void chooseFile(ctx)],
            ['file-drop', (drop) => onFileDrop(ctx, drop as FileDrop)],
            ['menu-reset-settings', () => ctx.store.dispatch({ type: 'settings-reset' })],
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
        return <Screen ctx={this.props} compare={this.compare} state={this.props.store.get()} />;
    }
}

interface ScreenProps {
    ctx: Context;
    compare: CompareFlow;
    state: State;
}

function Screen({ ctx, compare, state }: ScreenProps) {
    const { facts, error } = state;
    const compressing = isCompressing(state);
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
                {queue ? <QueueView ctx={ctx} state={state} queue={queue} /> : <OneFile ctx={ctx} compare={compare} state={state} />}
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
function OneFile({ ctx, compare, state }: ScreenProps) {
    const { facts, loading, progress, job } = state;
    const compressing = isCompressing(state);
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
                    held={compressing}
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
                    compare={compare}
                    path={progress.output_path}
                    state={state}
                    onShow={() => showInFolder(ctx, progress.output_path!)}
                />
            )}
            {done && state.compare && (
                <CompareView ctx={ctx} flow={compare} compare={state.compare} durationSecs={outputSecs(state)} />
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

const outputSecs = ({ outputDuration, job }: State) => outputDuration ?? job?.facts.duration_secs ?? 0;

// Every figure here is the job's own: its input's size and length against its output's.
function CompletionBox(props: { compare: CompareFlow; path: string; state: State; onShow: () => void }) {
    const { path, state, onShow } = props;
    const { job, outputSize, outputDuration, lookCheck, progress } = state;
    const shortNote = job && outputSize != null && shortResultNote(job.facts.duration_secs, outputDuration);
    const ssim = lookCheck?.ssim;
    const level = LOOKS.find(([id]) => id === lookCheck?.level);
    return (
        <div class="success-box">
            <p class="success-title">Compression complete!</p>
            <p class="success-path">{path}</p>
            {job?.outputPath && job.outputPath !== path && (
                <p class="name-taken">
                    Another file took the name {fileNameOf(job.outputPath)} meanwhile; saved as {fileNameOf(path)}
                </p>
            )}
            {job && outputSize != null && <SizeLine input={job.facts.file_size_bytes} output={outputSize} />}
            {shortNote && <p class="short-result">{shortNote}</p>}
            {ssim != null && (
                <p class="success-sizes">
                    {lookText(ssim)}
                    {!state.compare && (
                        <button class="compare-btn" onClick={() => props.compare.open(outputSecs(state))}>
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
