// The queue of many files: its rows, one set of settings, the run's overall progress and its
// summary. Everything shown comes from the backend's queue as the page last heard it.

import { Component } from 'preact';
import type { CompressProgress, QueueRow, QueueStatus } from './backend';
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
import { formatDuration, formatSize, percentage, progressText, savingNote } from './format';
import { fileOf, queueResolutions, summaryText, type Queue, type State } from './state';
import { timeLeftFor } from './time-left';
import { SettingsCard } from './view';

export function QueueView({ ctx, state, queue }: { ctx: Context; state: State; queue: Queue }) {
    const { rows, status } = queue;
    const running = status.state === 'running';
    const finished = status.state === 'finished';
    const idle = !running && !finished;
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
                {/* Focusable: a list that scrolls must scroll by keyboard too, also with no button in it. */}
                <ul class="queue" aria-label="Files" tabIndex={0}>
                    {rows.map((row) => (
                        <Row key={row.id} row={row} removable={removable(row, status)} ctx={ctx} />
                    ))}
                </ul>
            </section>
            {!finished && (
                // The same card as for one file, held while the queue runs; a target size
                // applies to each file, which the backend skips when it is already smaller.
                <SettingsCard
                    ctx={ctx}
                    state={{ ...state, compressing: running }}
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
let lastStatus: QueueStatus | null = null;
let lastRecord: CompressProgress | null = null;

function Overall({ status }: { status: QueueStatus }) {
    const total = status.total_secs ?? 0;
    const done = Math.min(status.done_secs ?? 0, total);
    if (status !== lastStatus) {
        lastStatus = status;
        lastRecord = {
            status: 'compressing',
            progress: total > 0 ? done / total : 0,
            speed: status.speed,
            out_time_secs: done,
            error: null,
            output_path: null,
        };
    }
    const percent = percentage(lastRecord!.progress);
    const timeLeft = timeLeftFor(lastRecord!, total);
    const file = fileOf(status);
    return (
        <div class="progress">
            <div class="progress-row">
                <span class="progress-status">{file}</span>
                {status.speed && <span class="progress-speed">{status.speed}</span>}
                {timeLeft && <span class="time-left">{timeLeft}</span>}
            </div>
            <Bar label="Queue progress" percent={percent} text={progressText(percent, file, timeLeft)} />
            <div class="progress-percent" aria-hidden="true">
                {percent}%
            </div>
        </div>
    );
}

function Bar({ label, percent, text }: { label: string; percent: number; text?: string }) {
    return (
        <div class="track" role="progressbar" aria-label={label} aria-valuenow={percent} aria-valuetext={text}>
            <div class="fill" style={{ width: `${percent}%` }} />
        </div>
    );
}

// A file that has not started may go: a waiting one at any time, one still probing or failed
// while no run is going.
export function removable(row: QueueRow, status: QueueStatus): boolean {
    if (status.state === 'finished') return false;
    return row.state === 'waiting' || (status.state === 'idle' && (row.state === 'probing' || row.state === 'failed'));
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
            return row.facts
                ? `Done: ${formatSize(out)} ${savingNote(row.facts.file_size_bytes, out).text}`
                : `Done: ${formatSize(out)}`;
        }
        case 'failed':
            return `Failed: ${row.error ?? ''}`;
        case 'skipped':
            return row.error ? `Skipped: ${row.error}` : 'Skipped';
        case 'cancelled':
            return 'Cancelled';
    }
}

// Rows are kept objects: only a row whose record changed is drawn again, so a thousand rows cost
// nothing per progress report but the one that moves.
class Row extends Component<{ row: QueueRow; removable: boolean; ctx: Context }> {
    override shouldComponentUpdate(next: { row: QueueRow; removable: boolean }): boolean {
        return next.row !== this.props.row || next.removable !== this.props.removable;
    }

    override render() {
        const { row, removable, ctx } = this.props;
        const { facts } = row;
        const text = rowText(row);
        return (
            <li class={`queue-row ${row.state}`}>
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
}
