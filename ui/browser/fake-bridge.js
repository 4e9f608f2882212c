// Installed before the page's own script, as the desktop shell installs its bridge: stands in for
// the backend behind window.webkit.messageHandlers.clipsqueeze and lets the test answer each call.
(() => {
    const fake = {
        calls: [],
        pending: [],
        // A page is asked at its start whether a job runs; none does unless a test says so. Nor
        // are there settings kept, and what the page sends of them is taken.
        auto: { follow_job: null, settings_load: null, settings_save: null, settings_reset: null },
        violations: [],
        channelId: null,
        nextIndex: 0,
        queueChannel: null,
        queueIndex: 0,
        // The samples (estimate, look check, Compare's pictures) wait apart from the flows' calls.
        samples: [],
    };
    const SAMPLES = ['estimate_size', 'check_look', 'compare_frames', 'compare_close'];
    const receive = (message) => setTimeout(() => window.__clipsqueeze_receive(message), 0);
    const settle = (cmd, ok, result) => {
        const index = fake.pending.findIndex((call) => call.cmd === cmd);
        if (index < 0) throw new Error(`no pending ${cmd}`);
        const [call] = fake.pending.splice(index, 1);
        receive(ok ? { kind: 'reply', id: call.id, ok, value: result } : { kind: 'reply', id: call.id, ok, error: result });
    };
    fake.reply = (cmd, value) => settle(cmd, true, value);
    fake.sampleCommands = () => fake.samples.map((call) => call.cmd);
    fake.sample = (cmd, value, ok = true) => {
        const index = fake.samples.findIndex((call) => call.cmd === cmd);
        if (index < 0) throw new Error(`no pending ${cmd}`);
        const [call] = fake.samples.splice(index, 1);
        receive(ok ? { kind: 'reply', id: call.id, ok, value } : { kind: 'reply', id: call.id, ok, error: value });
    };
    fake.fail = (cmd, error) => settle(cmd, false, error);
    fake.pendingCommands = () => fake.pending.map((call) => call.cmd);
    fake.send = (message) =>
        receive({
            kind: 'channel',
            channel: fake.channelId,
            index: fake.nextIndex++,
            message: { progress: 0, speed: '', out_time_secs: 0, error: null, output_path: null, ...message },
        });
    // The page watches the queue once, at start; the test speaks for the backend's queue.
    fake.queueSend = (message) =>
        receive({ kind: 'channel', channel: fake.queueChannel, index: fake.queueIndex++, message });
    fake.emit = (event, payload = null) => receive({ kind: 'event', event, payload });

    let listenerId = 0;
    window.webkit = {
        messageHandlers: {
            clipsqueeze: {
                postMessage(text) {
                    const { id, cmd, args } = JSON.parse(text);
                    fake.calls.push({ cmd, args });
                    if (cmd.startsWith('compress_') && args.channel) {
                        fake.channelId = args.channel.channel;
                        fake.nextIndex = 0;
                    }
                    if (cmd === 'queue_watch') {
                        fake.queueChannel = args.channel.channel;
                        fake.queueIndex = 0;
                        receive({ kind: 'reply', id, ok: true, value: null });
                        return;
                    }
                    if (SAMPLES.includes(cmd) && !(cmd in fake.auto)) {
                        fake.samples.push({ id, cmd });
                        return;
                    }
                    if (cmd === 'event.listen') receive({ kind: 'reply', id, ok: true, value: ++listenerId });
                    else if (cmd === 'write_log') receive({ kind: 'reply', id, ok: true, value: null });
                    else if (cmd in fake.auto) receive({ kind: 'reply', id, ok: true, value: fake.auto[cmd] });
                    else fake.pending.push({ id, cmd });
                },
            },
        },
    };
    document.addEventListener('securitypolicyviolation', (event) => {
        fake.violations.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
    window.__fake = fake;
})();
