// Where the keyboard's focus goes when the screen changes under it: the control it was on is gone
// (a button replaced, a panel closed), and the next step starts somewhere else.

import { queued } from './queue-state';
import { isCompressing, isDone, type State } from './state';

// The first element on the page that a selector from here matches is the one to focus after the
// change from `before` to `after`; null leaves the focus where it is.
export function focusAfter(before: State, after: State): string | null {
    // The queue: Cancel once it runs, its result at the end, the file picker once it is empty.
    const was = before.queue?.status.state;
    const is = after.queue?.status.state;
    if (is === 'running' && was !== 'running') return '.danger';
    if (is === 'finished' && was === 'running') return '.show-folder,.buttons .btn';
    if (queued(before.queue) && !queued(after.queue) && !after.facts && !after.loading) return '.picker';
    // A job's end: its result, which is the completion box's first action, the error, or else
    // (done without a file, or cancelled) the button that starts a job again.
    const [ran, runs] = [isCompressing(before), isCompressing(after)];
    if ((ran && !runs) || (!isDone(before) && isDone(after))) {
        return '.show-folder,.error-box,.primary';
    }
    if (!ran && runs) return '.danger';
    // A file read: its name; or why it could not be.
    if (before.loading && !after.loading) return '.file-name,.error-box';
    if (before.facts && !after.facts && !after.loading) return '.picker';
    // Compare takes the place of its button: its timeline once open, the button once closed.
    if (!before.compare && after.compare) return '#moment';
    if (before.compare && !after.compare && isDone(after)) return '.compare-btn';
    return null;
}
