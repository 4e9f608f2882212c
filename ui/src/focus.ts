// Where the keyboard's focus goes when the screen changes under it: the control it was on is gone
// (a button replaced, a panel closed), and the next step starts somewhere else.

import { isDone, type State } from './state';

// The first element on the page that a selector from here matches is the one to focus after the
// change from `before` to `after`; null leaves the focus where it is.
export function focusAfter(before: State, after: State): string | null {
    // A job's end: its result, which is the completion box's first action, the error, or else
    // (done without a file, or cancelled) the button that starts a job again.
    if ((before.compressing && !after.compressing) || (!isDone(before) && isDone(after))) {
        return '.show-folder,.error-box,.primary';
    }
    if (!before.compressing && after.compressing) return '.danger';
    // A file read: its name; or why it could not be.
    if (before.loading && !after.loading) return '.file-name,.error-box';
    if (before.facts && !after.facts && !after.loading) return '.picker';
    return null;
}
