'use strict';

// `cli.js run` against a companion stand-in: a small node program that speaks the line
// protocol (well or badly), watches the items directory from the inside and starts a
// child of its own, and reports what it saw into a file the test reads.

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, beforeEach, afterEach } = require('node:test');
const { waitFor } = require('./waitFor.js');

const CLI = path.resolve(__dirname, '../dist/src/cli.js');

// Modes: ok answers everything as the companion does; silent answers nothing; refuse
// fails every notify; wrong-type answers a ping with a result; garbage writes a line that
// is not JSON; exit ends itself on the first command.
const FAKE_COMPANION = `#!/usr/bin/env node
'use strict';
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const mode = process.env.FAKE_MODE || 'ok';
const report = (event) => fs.appendFileSync(process.env.FAKE_REPORT, JSON.stringify(event) + '\\n');
const answer = (line) => process.stdout.write(JSON.stringify(line) + '\\n');
const items = path.join(process.env.HOME, '.local/state/burrowly-channel/inbox/items');

const child = childProcess.spawn('sleep', ['300'], { stdio: 'ignore' });
report({ event: 'start', pid: process.pid, child: child.pid, args: process.argv.slice(2), home: process.env.HOME,
         cli: process.env.BURROWLY_CLI_PATH, config: process.env.BURROWLY_CONFIG_PATH,
         xdgConfig: process.env.XDG_CONFIG_HOME });
fs.watch(items, (type, name) => report({ event: 'watch', type, name }));
if (mode !== 'silent') answer({ type: 'ready', authStatus: 'authorized' });

readline.createInterface({ input: process.stdin }).on('line', (text) => {
  const command = JSON.parse(text);
  report({ event: 'line', command });
  if (command.cmd === 'notify') {
    let item = null;
    try { item = JSON.parse(fs.readFileSync(path.join(items, command.inboxItemId + '.json'), 'utf8')); } catch {}
    report({ event: 'item', id: command.inboxItemId, item });
  }
  if (mode === 'exit') process.exit(3);
  if (mode === 'silent') return;
  if (mode === 'garbage') process.stdout.write('hello from stdout\\n');
  if (command.cmd === 'ping') {
    answer(mode === 'wrong-type' ? { type: 'result', id: command.id, ok: true } : { type: 'pong', id: command.id });
  } else if (mode === 'refuse') {
    answer({ type: 'result', id: command.id, ok: false, authStatus: 'notDetermined', error: 'boom' });
  } else {
    answer({ type: 'result', id: command.id, ok: true, authStatus: 'authorized' });
    // The user clicks the first notification, which opens its link.
    if (command.inboxItemId === 'mention-001') answer({ type: 'clicked', id: command.id, url: command.url });
  }
}).on('close', () => {
  // End of input ends a notifier child; the child it started is left for the daemon.
  report({ event: 'eof' });
  process.exit(0);
});
`;

let dir;
let runProcess;

function isAlive(pid) {
  try {
    process.kill(pid, 0);
  } catch (error) {
    return error.code === 'EPERM';
  }
  // A zombie waiting for a parent that never reaps is gone as far as anyone can use it.
  try {
    return !/^\d+ \(.*\) Z /.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

function startRun(mode, args) {
  const fake = path.join(dir, 'fake-companion.js');
  fs.writeFileSync(fake, FAKE_COMPANION, { mode: 0o755 });
  fs.mkdirSync(path.join(dir, 'tmp'));
  fs.mkdirSync(path.join(dir, 'home'));
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (!key.startsWith('BURROWLY_') && !key.startsWith('XDG_') && key !== 'DISPLAY') env[key] = value;
  }
  Object.assign(env, {
    HOME: path.join(dir, 'home'),
    TMPDIR: path.join(dir, 'tmp'),
    FAKE_MODE: mode,
    FAKE_REPORT: path.join(dir, 'report.jsonl'),
    BURROWLY_DEMO_DRAFT_DELAY_MS: '100',
  });
  const child = childProcess.spawn(process.execPath, [CLI, 'run', '--companion', fake, ...args], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  runProcess = child;
  const run = { child, out: '', err: '', exit: undefined };
  child.stdout.on('data', (data) => (run.out += data));
  child.stderr.on('data', (data) => (run.err += data));
  run.exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => {
      run.exit = { code, signal };
      resolve(run.exit);
    }),
  );
  run.steps = (step) => run.out.split('\n').filter((line) => line.includes(`  ${step}`));
  run.waitForStep = (step, count = 1, timeoutMs = 10000) =>
    waitFor(() => run.steps(step).length >= count, `${count} × "${step}" in:\n${run.out}${run.err}`, timeoutMs);
  return run;
}

function report() {
  const file = path.join(dir, 'report.jsonl');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

const started = () => report().find((event) => event.event === 'start');

function cli(home, args) {
  const env = { ...process.env, HOME: home, BURROWLY_DEMO_DRAFT_DELAY_MS: '100' };
  delete env.BURROWLY_CONFIG_PATH;
  const result = childProcess.spawnSync(process.execPath, [CLI, ...args], { env, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
}

beforeEach(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'burrowly-run-test-'));
});

afterEach(() => {
  if (runProcess && runProcess.exitCode === null && runProcess.signalCode === null) runProcess.kill('SIGKILL');
  runProcess = undefined;
  fs.rmSync(dir, { recursive: true, force: true });
});

describe('run', () => {
  for (const signal of ['SIGINT', 'SIGTERM']) {
    it(`walks a mention to its reply and leaves nothing behind on ${signal}`, async () => {
      const run = startRun('ok', ['--first-after-ms', '100', '--interval-ms', '400', '--max-mentions', '2']);
      await run.waitForStep('notification posted', 2);
      assert.equal(run.steps('mention filed').length, 2);
      await run.waitForStep('companion ready');

      // The child runs in a fresh home under TMPDIR, as the notifier, with the way back.
      const start = started();
      assert.deepEqual(start.args, ['--daemon']);
      assert.equal(path.dirname(start.home), path.join(dir, 'tmp'));
      assert.equal(start.cli, CLI);
      assert.equal(start.config, path.join(start.home, '.config/burrowly-channel/config.json'));
      assert.match(
        fs.readFileSync(path.join(start.xdgConfig, 'burrowly-channel/companion.conf'), 'utf8'),
        /^burrowly\.showDesktopPet=true$/m,
      );

      // A ping first, then one notify per mention that names its item and link.
      const commands = report().filter((e) => e.event === 'line').map((e) => e.command);
      assert.equal(commands[0].cmd, 'ping');
      const notifies = commands.filter((c) => c.cmd === 'notify');
      assert.deepEqual(notifies.map((c) => c.inboxItemId), ['mention-001', 'mention-002']);
      for (const command of commands) assert.equal(typeof command.id, 'string');
      assert.equal(new Set(commands.map((c) => c.id)).size, commands.length, 'ids are distinct');
      for (const notify of notifies) {
        assert.match(notify.title, /提到了你$/);
        assert.match(notify.url, /^https:\/\/.+\/conversations\/conv_live_\d{3}$/);
      }

      // When the notify arrived its item was on disk, whole, and it got there by a rename:
      // the final name never saw a write of its own.
      const items = report().filter((e) => e.event === 'item');
      assert.deepEqual(items.map((e) => [e.id, e.item && e.item.id, e.item && e.item.status]), [
        ['mention-001', 'mention-001', 'new'],
        ['mention-002', 'mention-002', 'new'],
      ]);
      assert.equal(items[0].item.conversationUrl, notifies[0].url);
      const finalNameEvents = report().filter((e) => e.event === 'watch' && e.name === 'mention-001.json');
      assert.ok(finalNameEvents.length > 0, 'the watcher saw the item arrive');
      assert.deepEqual([...new Set(finalNameEvents.map((e) => e.type))], ['rename']);
      const itemsDir = path.join(start.home, '.local/state/burrowly-channel/inbox/items');
      assert.deepEqual(fs.readdirSync(itemsDir).filter((n) => !n.endsWith('.json')), [], 'no temporary files left');

      assert.match(run.steps('clicked').join('\n'), new RegExp(`notification ${notifies[0].id} opened ${notifies[0].url}$`));

      // The companion's actions are commands against the same home; each step is told.
      cli(start.home, ['inbox', 'dispatch', 'mention-001', '--config', start.config]);
      await run.waitForStep('dispatched');
      await run.waitForStep('draft ready');
      cli(start.home, ['inbox', 'reply', 'mention-001', '--yes', '--text', '好的', '--config', start.config]);
      await run.waitForStep('reply sent');
      assert.match(run.steps('reply sent')[0], /mention-001: 好的$/);
      assert.equal(run.out.includes('PROTOCOL FAULT'), false, run.out);

      // A drafting child still at work when the signal comes ends too.
      cli(start.home, ['inbox', 'dispatch', 'mention-002', '--config', start.config]);
      await run.waitForStep('dispatched', 2);
      const agentPid = JSON.parse(fs.readFileSync(path.join(itemsDir, 'mention-002.json'), 'utf8')).agent.pid;

      assert.equal(run.steps('mention filed').length, 2, 'no more than --max-mentions');
      run.child.kill(signal);
      assert.deepEqual(await run.exited, { code: 0, signal: null }, run.out + run.err);
      assert.ok(report().some((e) => e.event === 'eof'), `the companion was told by end of input: ${run.out}${JSON.stringify(report().slice(-6))}`);
      await waitFor(() => !isAlive(start.pid) && !isAlive(start.child), 'the companion and its child to end', 5000);
      await waitFor(() => !isAlive(agentPid), 'the drafting child to end', 5000);
      assert.equal(fs.existsSync(start.home), false, 'the throw-away home is gone');
      assert.deepEqual(fs.readdirSync(path.join(dir, 'tmp')), []);
      assert.deepEqual(fs.readdirSync(path.join(dir, 'home')), [], 'the HOME it was started with is untouched');
    });
  }

  // A companion that writes stray lines still answers, so its mention may be posted before
  // the run stops; the others never get a notification through.
  for (const [mode, timeoutMs, fault, posts] of [
    ['silent', 300, /no pong line for ping ping-1 within 300 ms/, false],
    ['refuse', 5000, /notify notify-2 failed: boom/, false],
    ['wrong-type', 5000, /ping ping-1 answered with a result line, not pong/, false],
    ['garbage', 5000, /not a protocol line: hello from stdout/, undefined],
  ]) {
    it(`reports a companion that answers ${mode} and ends with status 1`, async () => {
      const run = startRun(mode, ['--first-after-ms', '0', '--answer-timeout-ms', String(timeoutMs), '--max-mentions', '1']);
      await run.waitForStep('PROTOCOL FAULT');
      assert.match(run.steps('PROTOCOL FAULT').join('\n'), fault);
      if (posts === false) assert.equal(run.steps('notification posted').length, 0);
      run.child.kill('SIGINT');
      assert.deepEqual(await run.exited, { code: 1, signal: null });
      assert.deepEqual(fs.readdirSync(path.join(dir, 'tmp')), [], 'the throw-away home is gone');
    });
  }

  it('ends by itself when the companion exits, and says so', async () => {
    const run = startRun('exit', ['--first-after-ms', '0', '--max-mentions', '1']);
    assert.deepEqual(await run.exited, { code: 1, signal: null });
    assert.match(run.out, /companion exited: status 3/);
    const start = started();
    await waitFor(() => !isAlive(start.child), 'the companion’s child to end', 5000);
    assert.deepEqual(fs.readdirSync(path.join(dir, 'tmp')), []);
  });

  for (const args of [['--interval-ms', 'soon'], ['--bogus'], []]) {
    it(`refuses ${args.join(' ') || 'no companion'} as bad usage before making a home`, () => {
      const env = { ...process.env, TMPDIR: dir };
      delete env.BURROWLY_COMPANION;
      const companion = args.length > 0 ? ['--companion', '/bin/true'] : [];
      const result = childProcess.spawnSync(process.execPath, [CLI, 'run', ...companion, ...args], { env, encoding: 'utf8' });
      assert.equal(result.status, 2, result.stderr);
      assert.equal(result.stderr.trim().split('\n').length, 1);
      assert.deepEqual(fs.readdirSync(dir), []);
    });
  }
});
