// A tiny store over the screen's reducer: the state, its changes, and who hears of them (and of
// the actions themselves).

import { initialState, reducer, type Action, type State } from './state';

export interface Store {
    get(): State;
    dispatch(action: Action): void;
    subscribe(listener: () => void): () => void;
    // Hears every action dispatched, also one that changes nothing, once the state has taken it.
    watch(listener: (action: Action) => void): () => void;
}

export function createStore(state: State = initialState): Store {
    const subscribers = new Set<() => void>();
    const watchers = new Set<(action: Action) => void>();
    return {
        get: () => state,
        dispatch(action) {
            const next = reducer(state, action);
            const changed = next !== state;
            state = next;
            if (changed) for (const notify of [...subscribers]) notify();
            for (const hear of [...watchers]) hear(action);
        },
        subscribe(listener) {
            subscribers.add(listener);
            return () => subscribers.delete(listener);
        },
        watch(listener) {
            watchers.add(listener);
            return () => watchers.delete(listener);
        },
    };
}
