// A file dropped on the window: the shell catches the drop and tells the page what was dropped
// (the page cannot see paths); one video file then goes the way of the Open dialog's choice.

import { VIDEO_EXTENSIONS } from './backend';
import { openFile, type Context } from './flows';

// The "file-drop" event's payload: how many items, and the one local file's path and kind.
export interface FileDrop {
    count: number;
    path: string | null; // null: several items, or not a local file
    folder: boolean;
}

// The same extensions as the Open dialog's filter, in any letter case.
export function dropError({ count, path, folder }: FileDrop): string | null {
    if (count !== 1) return 'Drop one video file at a time';
    if (folder) return 'Drop a video file, not a folder';
    const extension = path?.match(/\.([^./\\]+)$/)?.[1].toLowerCase();
    return extension && VIDEO_EXTENSIONS.includes(extension) ? null : 'Not a video file';
}

// Ignored while a job runs, as if nothing had been dropped.
export function onFileDrop(ctx: Context, drop: FileDrop): void {
    if (ctx.store.get().compressing) return;
    const error = dropError(drop);
    if (error) ctx.store.dispatch({ type: 'notice', error });
    else void openFile(ctx, drop.path!);
}
