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

// One refusal for several items, a folder, or another extension than the Open dialog's filter
// takes (in any letter case): the fix is the same.
export const DROP_REFUSED = 'Drop one video file: MP4, MKV, MOV, AVI, WebM, and more';

export function isVideoDrop({ count, path, folder }: FileDrop): boolean {
    const extension = path?.match(/\.([^./\\]+)$/)?.[1].toLowerCase();
    return count === 1 && !folder && !!extension && VIDEO_EXTENSIONS.includes(extension);
}

// Ignored while a job runs, as if nothing had been dropped.
export function onFileDrop(ctx: Context, drop: FileDrop): void {
    if (ctx.store.get().compressing) return;
    if (isVideoDrop(drop)) void openFile(ctx, drop.path!);
    else ctx.store.dispatch({ type: 'notice', error: DROP_REFUSED });
}
