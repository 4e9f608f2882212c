// Reports, one debug-log line each ("[probe] what: result"), what the page could do under the
// shell. The window tests read the lines; every report goes through the real bridge.
const pending = new Map();
let nextId = 1;
let menuOpens = 0;

window.__clipsqueeze_receive = (message) => {
  if (message.kind === 'reply') {
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(message.error);
  } else if (message.kind === 'event') {
    onEvent(message.event);
  } else if (message.kind === 'channel') {
    onChannel(message);
  }
};

function invoke(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    window.webkit.messageHandlers.clipsqueeze.postMessage(
      JSON.stringify({ kind: 'invoke', id, cmd, args }),
    );
  });
}

function report(what, result) {
  return invoke('write_log', { message: `[probe] ${what}: ${result}` });
}

function size() {
  return `${window.innerWidth}x${window.innerHeight}`;
}

let logPath = '';

function onEvent(event) {
  menuOpens += 1;
  report('event', `${event} ${menuOpens}`);
  // The second File > Open... starts a long compression, so that the window can be closed
  // while its task thread runs.
  if (menuOpens === 2) startCompression();
}

let channelReported = false;
function onChannel(message) {
  if (channelReported) return;
  channelReported = true;
  report('compress', `${message.message.status} index=${message.index}`);
}

function startCompression() {
  const folder = logPath.replace(/com\.clipsqueeze\.desktop\/logs\/debug\.log$/, '');
  invoke('compress_video', {
    channel: { channel: 1 },
    inputPath: `${folder}input.mp4`,
    outputPath: `${folder}output.mp4`,
    quality: 95,
    resolution: 'original',
    preset: 'veryslow',
    durationSecs: 60,
  }).then(
    () => report('compress-call', 'resolved'),
    (error) => report('compress-call', `failed ${error}`),
  );
}

// Each tick waits for the previous one's reply: ticks that keep coming prove the bridge works.
let tick = 0;
async function ticker() {
  tick += 1;
  document.getElementById('ticks').textContent = String(tick);
  await report('tick', `${tick} size=${size()} dpr=${window.devicePixelRatio} at=${location.href}`);
  setTimeout(ticker, 250);
}

document.addEventListener('securitypolicyviolation', (event) => {
  report('csp-violation', `${event.effectiveDirective} ${event.blockedURI}`);
});

async function main() {
  await report('module-script', `ran ${location.origin}`);
  await report('inline-script', window.__inline_ran ? 'ran' : 'blocked');
  let evalResult = 'blocked';
  try {
    // eslint-disable-next-line no-eval
    if (eval('1 + 1') === 2) evalResult = 'ran';
  } catch {
    evalResult = 'blocked';
  }
  await report('eval', evalResult);
  const color = getComputedStyle(document.getElementById('status')).color;
  await report('inline-style', color === 'rgb(1, 2, 3)' ? 'applied' : `not applied (${color})`);

  logPath = await invoke('get_log_path');
  await report('get-log-path', logPath);
  await invoke('nope').then(
    () => report('unknown-command', 'accepted'),
    (error) => report('unknown-command', error),
  );
  const listener = await invoke('event.listen', { event: 'menu-open' });
  await report('listening', `menu-open ${typeof listener}`);

  const opened = window.open('https://example.com/popup');
  await report('window-open', opened === null ? 'null' : 'a window');

  const image = new Image();
  image.src = 'https://example.com/probe.png';

  // Pictures of the page's own origin show (a comparison's are served there); one the server
  // does not hold is not found, and neither is a policy matter.
  const loads = (src) =>
    new Promise((resolve) => {
      const own = new Image();
      own.onload = () => resolve(`loaded ${own.naturalWidth}x${own.naturalHeight}`);
      own.onerror = () => resolve('not loaded');
      own.src = src;
    });
  await report('own-image', await loads('/dot.png'));
  await report('stale-picture', await loads('/compare/0123456789abcdef0123456789abcdef/original.png'));

  window.addEventListener('resize', () => report('size', size()));

  // Both a scripted and a clicked navigation away; the document must stay.
  document.getElementById('away').click();
  location.href = 'https://example.com/scripted';
  setTimeout(() => {
    report('navigation', `stayed ${location.href}`);
    ticker();
  }, 500);
}

main();
