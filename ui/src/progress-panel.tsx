// A job's progress as the one file and the queue both show it: its status line, bar and percent,
// and the bare bar a queue row draws.

import { Component } from 'preact';
import type { CompressProgress } from './backend';
import { percentage, progressText } from './format';
import { passName } from './target';
import { TimeLeft } from './time-left';

interface PanelProps {
    record: CompressProgress;
    durationSecs?: number | undefined;
    file?: string;
}

// One file's progress, or the queue's over its `file` (which then stands for the pass). A class,
// so that each panel keeps its own time left across the records it is given.
export class ProgressPanel extends Component<PanelProps> {
    private readonly timeLeft = new TimeLeft();

    override render() {
        const { record, durationSecs, file } = this.props;
        const percent = percentage(record.progress);
        const timeLeft = this.timeLeft.of(record, durationSecs);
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
}

export function Bar({ label, percent, text }: { label: string; percent: number; text?: string }) {
    return (
        <div class="track" role="progressbar" aria-label={label} aria-valuenow={percent} aria-valuetext={text}>
            <div class="fill" style={{ width: `${percent}%` }} />
        </div>
    );
}
