// Headless Chromium over its DevTools pipe, for the HTTP control server's browser tests: starts
// the browser with a new profile, attaches to one page and hands the work a session (s), a page
// load that waits for its load event (load), an expression's value (evaluate) and a screenshot
// writer (screenshot). Prints one JSON line with what the work returned (or its error) and
// closes the browser with every process of its own before it returns.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';

export async function runInBrowser(profile, work) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--remote-debugging-pipe', '--window-size=1280,1024'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = spawn('/usr/bin/chromium', [...args, 'about:blank'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const toBrowser = browser.stdio[3];
  const fromBrowser = browser.stdio[4];

  let nextId = 1;
  const waiting = new Map();
  const listeners = [];
  let pending = Buffer.alloc(0);
  fromBrowser.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (let end; (end = pending.indexOf(0)) >= 0;) {
      const message = JSON.parse(pending.subarray(0, end).toString());
      pending = pending.subarray(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { resolve, reject } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error))); else resolve(message.result);
      } else {
        for (const listener of listeners.splice(0)) listener(message) || listeners.push(listener);
      }
    }
  });
  function send(method, params = {}, sessionId) {
    const id = nextId++;
    toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
  }
  function next(method) {
    return new Promise((resolve) => listeners.push((m) => (m.method === method ? (resolve(m), true) : false)));
  }

  const deadline = setTimeout(() => { console.log(JSON.stringify({ error: 'timed out' })); browser.kill('SIGKILL'); process.exit(2); }, 90000);
  try {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const s = (method, params) => send(method, params, sessionId);
    await s('Page.enable');
    const load = async (action) => { const loaded = next('Page.loadEventFired'); await action(); await loaded; };
    const evaluate = async (expression) => (await s('Runtime.evaluate', { expression, returnByValue: true })).result.value;
    const screenshot = async (png) => {
      const shot = await s('Page.captureScreenshot', { format: 'png' });
      writeFileSync(png, Buffer.from(shot.data, 'base64'));
    };
    console.log(JSON.stringify(await work({ s, load, evaluate, screenshot })));
  } catch (error) {
    console.log(JSON.stringify({ error: String(error) }));
  }
  clearTimeout(deadline);
  // The browser is gone, with every process of its own, before the profile folder is removed.
  const exited = browser.exitCode !== null || browser.signalCode !== null
    ? Promise.resolve()
    : new Promise((resolve) => browser.once('exit', resolve));
  await send('Browser.close').catch(() => {});
  const stopper = setTimeout(() => browser.kill('SIGKILL'), 10000);
  await exited;
  clearTimeout(stopper);
}
