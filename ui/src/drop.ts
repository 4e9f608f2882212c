// Files dropped on the window: the shell catches the drop and tells the page what was dropped
// (the page cannot see paths); one video file then goes the way of the Open dialog's choice, and
// several files or a folder go to the queue.

import { VIDEO_EXTENSIONS } from './backend';
import { notice, takeFiles, type Context } from './flows';
import { isCompressing } from './state';

// The "file-drop" event's payload: how many items, the one local file's path and kind, and every
// local item dropped (absent from a shell that predates the queue).
export interface FileDrop {
    count: number;
    path: string | null; // null: several items, or not a local file
    folder: boolean;
    paths?: string[];
}

// One refusal for what cannot be taken: nothing that is a video, or an item that is no local file.
// The fix is the same.
export const DROP_REFUSED = 'Drop one video file: MP4, MKV, MOV, AVI, WebM, and more';

const extensionOf = (path: string | null) => path?.match(/\.([^./\\]+)$/)?.[1].toLowerCase();

export function isVideoDrop({ count, path, folder }: FileDrop): boolean {
    const extension = extensionOf(path);
    return count === 1 && !folder && !!extension && VIDEO_EXTENSIONS.includes(extension);
}

// Of several items, those the queue may take: the videos, and what may be a folder (no
// extension); the backend looks into folders and reports any other file as failed.
export function queueable(paths: string[]): string[] {
    return paths.filter((p) => {
        const extension = extensionOf(p);
        return !extension || VIDEO_EXTENSIONS.includes(extension);
    });
}

// Ignored while a job or the queue runs, as if nothing had been dropped.
export function onFileDrop(ctx: Context, drop: FileDrop): void {
    const state = ctx.store.get();
    if (isCompressing(state) || state.queue?.status.state === 'running') return;
    if (drop.folder && drop.path) return void takeFiles(ctx, [drop.path], true, DROP_REFUSED);
    // Several items make a queue when two of them may be videos; one video among other things is
    // refused as ever, so that no drop of several items quietly opens one of them.
    const kept = queueable(drop.count > 1 ? (drop.paths ?? []) : []);
    if (kept.length > 1) return void takeFiles(ctx, kept, true, DROP_REFUSED);
    if (isVideoDrop(drop)) void takeFiles(ctx, [drop.path!], false);
    else notice(ctx, DROP_REFUSED);
}
