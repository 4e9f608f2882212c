// A tiny store over the screen's reducer: the state, its changes, and who hears of them.

import { initialState, reducer, type Action, type State } from './state';

export interface Store {
    get(): State;
    dispatch(action: Action): void;
    subscribe(listener: () => void): () => void;
}

export function createStore(state: State = initialState): Store {
    const subscribers = new Set<() => void>();
    return {
        get: () => state,
        dispatch(action) {
            const next = reducer(state, action);
            if (next === state) return;
            state = next;
            for (const notify of [...subscribers]) notify();
        },
        subscribe(listener) {
            subscribers.add(listener);
            return () => subscribers.delete(listener);
        },
    };
}
