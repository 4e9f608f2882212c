// Entry point: renders the screen into #root, talking to the real backend over the bridge.

import { render } from 'preact';
import { bridgeBackend } from './backend';
import { createStore } from './store';
import { App } from './view';
import './style.css';

render(<App store={createStore()} backend={bridgeBackend} />, document.getElementById('root')!);
