// The queue of many files: its rows, one set of settings, the run's overall progress and its
// summary. Everything shown comes from the backend's queue as the page last heard it.

import { Component } from 'preact';
import type { QueueRow, QueueStatus } from './backend';
import {
    cancelQueue,
    chooseFile,
    clearQueue,
    queueBlocked,
    removeRow,
    showQueueFolder,
    skipFile,
    startQueue,
    type Context,
} from './flows';
import { fileNameOf, formatDuration, formatSize, percentage, savingNote } from './format';
import { Bar, ProgressPanel } from './progress-panel';
import { fileOf, runSettings, summaryText, type Queue } from './queue-state';
import { queueResolutions } from './resolutions';
import { SettingsCard } from './settings-card';
import { startingRecord, type State } from './state';

export function QueueView({ ctx, state, queue }: { ctx: Context; state: State; queue: Queue }) {
    const { rows, status } = queue;
    const running = status.state === 'running';
    const finished = status.state === 'finished';
    const idle = !running && !finished;
    const run = runSettings(status);
    return (
        <>
            <section class="card">
                <div class="file-row">
                    <h2 class="file-name">{rows.length} files</h2>
                    {idle && (
                        <button class="change-file" onClick={() => void chooseFile(ctx)}>
                            Add files
                        </button>
                    )}
                </div>
                <Rows ctx={ctx} rows={rows} status={status} />
            </section>
            {!finished && (
                // The same card as for one file, held while the queue runs. It shows the run's
                // mode, quality and resolution (the run's settings use the page's names), also to
                // a page loaded meanwhile; a size's field stays the page's own. A target size
                // applies to each file, which the backend skips when it is already smaller.
                <SettingsCard
                    ctx={ctx}
                    state={run ? { ...state, ...run } : state}
                    held={running}
                    inputBytes={Infinity}
                    choices={queueResolutions(rows)}
                />
            )}
            {running && (
                <section class="card">
                    <Overall status={status} />
                </section>
            )}
            {finished && status.summary && (
                <div class="success-box">
                    <p class="success-title">
                        {summaryText(status.summary)}
                    </p>
                    {status.summary.done > 0 && (
                        <button class="show-folder" onClick={() => showQueueFolder(ctx)}>
                            Show in folder
                        </button>
                    )}
                </div>
            )}
        </>
    );
}

// The button row under the queue, in the place of the single file's. Keyed, so that a button
// never turns into another one through a colour transition.
export function QueueButtons({ ctx, state, queue }: { ctx: Context; state: State; queue: Queue }) {
    const { state: run } = queue.status;
    if (run === 'running') {
        return (
            <>
                <button key="cancel" class="btn danger" onClick={() => cancelQueue(ctx)}>
                    Cancel
                </button>
                <button key="skip" class="btn secondary" onClick={() => skipFile(ctx)}>
                    Skip
                </button>
            </>
        );
    }
    if (run === 'finished') {
        return (
            <button key="new" class="btn secondary" onClick={() => clearQueue(ctx)}>
                New files
            </button>
        );
    }
    return (
        <button key="start" class="btn primary" disabled={queueBlocked(state)} onClick={() => void startQueue(ctx)}>
            Save to folder
        </button>
    );
}

// The time left is estimated over the whole queue as over one long job; one record per status, so
// that a re-render is no new report.
class Overall extends Component<{ status: QueueStatus }> {
    private status: QueueStatus | null = null;
    private record = startingRecord;

    override render() {
        const { status } = this.props;
        const total = status.total_secs ?? 0;
        if (status !== this.status) {
            const done = Math.min(status.done_secs ?? 0, total);
            this.status = status;
            this.record = { ...startingRecord, progress: total > 0 ? done / total : 0, speed: status.speed, out_time_secs: done };
        }
        return <ProgressPanel record={this.record} durationSecs={total} file={fileOf(status)} />;
    }
}

// A file that has not started may go: a waiting one at any time, one still probing or failed
// while no run is going.
export function removable(row: QueueRow, status: QueueStatus): boolean {
    return (
        status.state !== 'finished' &&
        (row.state === 'waiting' || (status.state === 'idle' && (row.state === 'probing' || row.state === 'failed')))
    );
}

// A row's state in words, as a screen reader reads it too.
export function rowText(row: QueueRow): string {
    switch (row.state) {
        case 'probing':
            return 'Reading video info...';
        case 'waiting':
            return 'Waiting';
        case 'compressing':
            return `Compressing ${percentage(row.progress)}%`;
        case 'done': {
            const out = row.output_size_bytes ?? 0;
            const done = row.facts
                ? `Done: ${formatSize(out)} ${savingNote(row.facts.file_size_bytes, out).text}`
                : `Done: ${formatSize(out)}`;
            return row.name_taken && row.output_path ? `${done}, saved as ${fileNameOf(row.output_path)}` : done;
        }
        case 'failed':
            return `Failed: ${row.error ?? ''}`;
        case 'skipped':
            return row.error ? `Skipped: ${row.error}` : 'Skipped';
        case 'cancelled':
            return 'Cancelled';
    }
}

// A queue longer than this draws only the rows near what its list shows; a shorter one draws
// every row, so that its rows keep the heights of what they hold.
export const ALL_ROWS = 50;
const OVERSCAN = 8;

// The rows [first, end) of `count` rows, each `row` px tall, to draw for a list `height` px tall
// scrolled to `top`: those in view and `overscan` more on each side. A `top` past the end, as a
// list that lost rows has for a moment, counts as scrolled to the end.
export function rowWindow(top: number, height: number, row: number, count: number, overscan: number): [number, number] {
    const shown = Math.min(top, count * row - height);
    const end = Math.min(count, Math.ceil((shown + height) / row) + overscan);
    return [Math.min(end, Math.max(0, Math.floor(shown / row) - overscan)), end];
}

// The list of rows. A long one is the scroller of them all: the rows not drawn stand in as two
// empty boxes of their height (each row one height, --row in the CSS), so that its scrollbar, the
// keys that scroll it and a screen reader's count of its items are as with every row there. A
// row's height in px is the list's scroll height over its rows, measured whenever the list
// scrolls or is drawn again, or its card changes size (the window, the font); until it is known,
// the first rows are drawn.
class Rows extends Component<{ rows: QueueRow[]; status: QueueStatus; ctx: Context }> {
    list?: HTMLUListElement | null;
    shown = [0, OVERSCAN];
    measure = () => {
        const { scrollTop, clientHeight, scrollHeight } = this.list!;
        const count = this.props.rows.length;
        const shown = rowWindow(scrollTop, clientHeight, scrollHeight / count || Infinity, count, OVERSCAN);
        if (`${shown}` !== `${this.shown}`) {
            this.shown = shown;
            this.forceUpdate();
        }
    };
    sizes = new ResizeObserver(this.measure);

    override componentDidMount() {
        this.sizes.observe(this.list!.parentElement!);
    }

    override componentDidUpdate() {
        this.measure();
    }

    override componentWillUnmount() {
        this.sizes.disconnect();
    }

    override render() {
        const { rows, status, ctx } = this.props;
        const long = rows.length > ALL_ROWS;
        const of = long ? rows.length : undefined;
        const [first, end] = long ? this.shown : [0, rows.length];
        return (
            // Focusable: a list that scrolls must scroll by keyboard too, also with no button in it.
            <ul
                ref={(list) => {
                    this.list = list;
                }}
                class={long ? 'queue long' : 'queue'}
                role="list"
                aria-label="Files"
                tabIndex={0}
                style={long ? { '--before': first, '--after': rows.length - end } : undefined}
                onScroll={this.measure}
            >
                {rows.slice(first, end).map((row, i) => (
                    <Row
                        key={row.id}
                        row={row}
                        removable={removable(row, status)}
                        ctx={ctx}
                        at={of && first + i + 1}
                        of={of}
                    />
                ))}
            </ul>
        );
    }
}

interface RowProps {
    row: QueueRow;
    removable: boolean;
    ctx: Context;
    // A long list's row: its place, 1 the first, among `of` rows.
    at?: number | undefined;
    of?: number | undefined;
}

// A long list draws a few dozen rows, a short one at most ALL_ROWS: each is drawn again with the
// list, which costs little.
function Row({ row, removable, ctx, at, of }: RowProps) {
    const { facts } = row;
    const text = rowText(row);
    return (
        <li class={`queue-row ${row.state}`} role="listitem" aria-posinset={at} aria-setsize={of}>
            <div class="file-row">
                <span class="row-name" title={row.path}>
                    {row.file_name}
                </span>
                {removable && (
                    <button
                        class="change-file"
                        aria-label={`Remove ${row.file_name}`}
                        onClick={(e) => {
                            // The focus goes on to the next row's button, not nowhere.
                            const item = e.currentTarget.closest('li');
                            const next = item?.nextElementSibling ?? item?.previousElementSibling;
                            next?.querySelector<HTMLElement>('button')?.focus();
                            removeRow(ctx, row.id);
                        }}
                    >
                        Remove
                    </button>
                )}
            </div>
            {facts && (
                <p class="row-facts">
                    {formatSize(facts.file_size_bytes)} · {formatDuration(facts.duration_secs)} · {facts.width}×
                    {facts.height}
                </p>
            )}
            <p class="row-state" title={row.state === 'failed' ? text : undefined}>
                {text}
            </p>
            {row.state === 'compressing' && (
                <Bar label={`${row.file_name} progress`} percent={percentage(row.progress)} />
            )}
        </li>
    );
}
