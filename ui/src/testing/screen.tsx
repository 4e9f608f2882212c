// The whole screen over a fake backend, with the steps tests take to reach a state. Its clicks look
// within its own app, so that two apps may stand side by side.

import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { createStore } from '../store';
import { App } from '../view';
import { FakeBackend, videoInfo } from './fake-backend';

// Lets every settled promise run its continuation and Preact re-render.
export const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

export function setupScreen(backend = new FakeBackend()) {
    const store = createStore();
    const view = render(<App store={store} backend={backend} />);
    const box = within(view.container as HTMLElement);
    const answer = async (cmd: string, value: unknown) => {
        backend.take(cmd).resolve(value);
        await settle();
    };
    const fail = async (cmd: string, reason: string) => {
        backend.take(cmd).reject(reason);
        await settle();
    };
    const click = async (name: string | RegExp) => {
        fireEvent.click(box.getByRole('button', { name }));
        await settle();
    };
    const send = async (message: Parameters<FakeBackend['send']>[0]) => {
        backend.send(message);
        await settle();
    };
    return { backend, store, view, box, answer, fail, click, send };
}

export type Screen = ReturnType<typeof setupScreen>;

export async function readyScreen(t = setupScreen(), path = '/videos/holiday.mp4') {
    await t.click(/Select a video file/);
    await t.answer('dialog.open', path);
    await t.answer('probe_video', videoInfo());
    return t;
}

export async function compressingScreen(t?: Screen) {
    const s = await readyScreen(t);
    await s.click('Compress Video');
    await s.answer('dialog.save', '/out/holiday_compressed.mp4');
    return s;
}

export const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent);
