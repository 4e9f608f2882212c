// The settings that stay, through the whole screen over the fake backend: what the file kept is
// applied when it arrives (never over what the user set meanwhile), a new file and New File go
// back to it, each change is sent, File > Reset settings, and the queue's folder.
import { cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, test } from 'vitest';
import type { StoredSettings } from './backend';
import { fromStored, toStored } from './settings';
import { DEFAULT_SETTINGS, type Settings } from './state';
import { FakeBackend, queueRow, queueStatus, videoInfo } from './testing/fake-backend';
import { settle, setupScreen, type Screen } from './testing/screen';

afterEach(cleanup);

const slider = () => screen.getByRole('slider') as HTMLInputElement;
const select = () => screen.getByRole('combobox') as HTMLSelectElement;
const none: StoredSettings = { mode: null, quality: null, target_mb: null, resolution: null, look: null, queue_folder: null };

function withStored(stored: Partial<StoredSettings>, hold = false) {
    const backend = new FakeBackend();
    backend.stored = stored;
    backend.holdSettings = hold;
    return setupScreen(backend);
}

async function open(t: Screen, path = '/videos/holiday.mp4', facts = videoInfo()) {
    t.backend.emit('menu-open');
    await t.answer('dialog.open', path);
    await t.answer('probe_video', facts);
}

describe('what the file kept', () => {
    test('a run starts from it: the mode, its size, the height and the quality, for each new file and after New File', async () => {
        const t = withStored({ mode: 'size', target_mb: 10, resolution: '720', quality: 40 });
        await settle();
        await open(t);
        expect(t.store.get()).toMatchObject({ mode: 'size', target: '10', resolution: '720', quality: 40 });
        expect(select().value).toBe('720');
        // A file too small for 720p is offered its own height.
        await open(t, '/videos/small.mp4', videoInfo({ width: 640, height: 480, file_size_bytes: 80 * 1048576 }));
        expect(t.store.get()).toMatchObject({ resolution: 'original', target: '10' });
        fireEvent.click(screen.getByRole('radio', { name: 'Quality' }));
        await t.click('Change file');
        expect(t.store.get()).toMatchObject({ mode: 'size', quality: 40, resolution: '720', facts: null });
        // Nothing was sent back but the one change the user made.
        expect(t.backend.settingsSaved.map((s) => s.mode)).toEqual(['quality']);
    });

    test('no file: the program as it was, and nothing written until the user changes something', async () => {
        const t = withStored({});
        await settle();
        await open(t);
        expect(t.store.get()).toMatchObject({ mode: 'quality', quality: 65, resolution: 'original', target: '25' });
        expect(t.backend.settingsSaved).toEqual([]);
    });

    test('it arrives after the user set the quality and the height: theirs stay, the rest is applied, and both are sent', async () => {
        const t = withStored({}, true);
        await open(t);
        fireEvent.input(slider(), { target: { value: '30' } });
        fireEvent.change(select(), { target: { value: '480' } });
        expect(t.backend.settingsSaved).toEqual([]);
        t.backend.settingsLoad!.resolve({ ...none, quality: 80, resolution: '720', look: 'good', mode: 'look' });
        await settle();
        expect(t.store.get()).toMatchObject({ quality: 30, resolution: '480', mode: 'look', look: 'good' });
        expect(t.backend.settingsSaved).toEqual([{ ...none, mode: 'look', quality: 30, resolution: '480', look: 'good' }]);
    });

    test('a load that fails is the defaults, and changes are sent all the same', async () => {
        const t = withStored({}, true);
        t.backend.settingsLoad!.reject('Settings are not kept here');
        await settle();
        await open(t);
        fireEvent.change(select(), { target: { value: '720' } });
        expect(t.backend.settingsSaved).toEqual([{ ...toStored(DEFAULT_SETTINGS), resolution: '720' }]);
    });
});

describe('each change is sent', () => {
    test('whole, every key; a target that is no size yet is none', async () => {
        const t = withStored({ resolution: '720' });
        await settle();
        await open(t);
        fireEvent.click(screen.getByRole('radio', { name: 'Target size' }));
        fireEvent.click(screen.getByRole('radio', { name: '10 MB' }));
        const typed = screen.getByRole('textbox') as HTMLInputElement;
        fireEvent.input(typed, { target: { value: '' } });
        fireEvent.input(typed, { target: { value: '7.5' } });
        expect(t.backend.settingsSaved.map((s) => [s.mode, s.target_mb, s.resolution])).toEqual([
            ['size', null, '720'],
            ['size', 10, '720'],
            ['size', null, '720'],
            ['size', 7.5, '720'],
        ]);
    });

    test('the queue folder chosen; the next run opens the chooser there', async () => {
        const t = withStored({ queue_folder: '/out/last' });
        await settle();
        t.backend.queueSend({ kind: 'snapshot', rows: [queueRow(1), queueRow(2)], status: queueStatus() });
        await settle();
        await t.click('Save to folder');
        expect(t.backend.peek('dialog.folder')!.args).toEqual({ defaultPath: '/out/last' });
        await t.answer('dialog.folder', '/out/new');
        expect(t.backend.settingsSaved.map((s) => s.queue_folder)).toEqual(['/out/new']);
        expect(t.backend.take('queue_start').args).toMatchObject({ outputFolder: '/out/new' });
    });
});

describe('File > Reset settings', () => {
    test('the defaults on screen, the file removed, nothing of the old settings sent again', async () => {
        const t = withStored({ mode: 'size', target_mb: 10, resolution: '720', quality: 40 });
        await settle();
        await open(t);
        t.backend.emit('menu-reset-settings');
        await settle();
        expect(t.store.get()).toMatchObject({ mode: 'quality', quality: 65, resolution: 'original', target: '25' });
        expect(t.backend.settingsResets).toBe(1);
        expect(t.backend.settingsSaved).toEqual([]);
        // The next change is sent over the defaults; New File goes back to them.
        fireEvent.input(slider(), { target: { value: '90' } });
        expect(t.backend.settingsSaved).toEqual([{ ...toStored(DEFAULT_SETTINGS), quality: 90 }]);
        await t.click('Change file');
        expect(t.store.get()).toMatchObject({ quality: 65, mode: 'quality', resolution: 'original' });
    });
});

test.each<[string, StoredSettings, Settings]>([
    ['nothing', none, DEFAULT_SETTINGS],
    ['every key', { mode: 'size', quality: 40, target_mb: 9.5, resolution: '720', look: 'good', queue_folder: '/o' }, { mode: 'size', quality: 40, target: '9.5', resolution: '720', look: 'good', queueFolder: '/o' }],
    ['a mode this page does not know', { ...none, mode: 'fast' }, DEFAULT_SETTINGS],
])('what the backend kept, as the page takes it: %s', (_, stored, expected) => {
    expect(fromStored(stored)).toEqual(expected);
    expect(fromStored(toStored(expected))).toEqual(expected);
});
