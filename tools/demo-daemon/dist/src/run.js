// `cli.js run`: plays the daemon's part for a demonstration. It seeds sample state in a
// throw-away home, starts the companion as its notifier child, files a new @-mention
// every so often and tells the child about it, checks every answer on the line
// protocol, and prints one line per step of the mention's road as the item changes.
// The companion's actions come back to cli.js (BURROWLY_CLI_PATH), which rewrites the
// item files; this process only watches them.
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

const DEFAULTS = {
  intervalMs: 20000,
  firstAfterMs: 2000,
  answerTimeoutMs: 10000,
  pollMs: 250,
  windowPollMs: 500,
  stopGraceMs: 5000,
};

// What the companion's inbox window is called; its appearing after a notification is how
// a click on "在 Inbox 查看" shows from outside.
const INBOX_WINDOW_TITLE = 'Burrowly Inbox';

const MENTIONS = [
  { person: 'linxi', space: 0, title: '周五发版排期', text: '@你 周五的发版还赶得上吗？回归测试还剩两项，今天能给个结论吗？' },
  { person: 'aqing', space: 1, title: '首页改版评审', text: '@你 新版首页的两个方案放在评审稿里了，麻烦看下哪个更合适。' },
  { person: 'zhouyuan', space: 0, title: '接口联调', text: '@你 订单接口的联调环境好了，下午方便一起过一遍吗？' },
  { person: 'suhe', space: 1, title: '季度复盘', text: '@你 季度复盘的材料还差你那部分，周四前能补上吗？' },
];

function oneLine(text) {
  return String(text).replace(/\s*[\r\n]+\s*/g, ' ').trim();
}

function timestamp() {
  return new Date().toTimeString().slice(0, 8);
}

// Child processes of the drafting agent run in sessions of their own (they outlive the
// command that started them), so they are found through the items that name them. A
// pid is only signalled while its command line still says it is our drafting child.
function isDraftingChild(pid, cliPath) {
  try {
    const argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    return argv.includes('__draft') && argv.includes(cliPath);
  } catch {
    return false;
  }
}

function parseRunOptions(args, h) {
  const { options } = h.parseOptions(args, {
    valueOptions: ['--companion', '--interval-ms', '--first-after-ms', '--max-mentions', '--answer-timeout-ms'],
    flags: ['--verbose'],
  });
  const count = (name, fallback, min) =>
    options[name] === undefined ? fallback : h.parseCount(options[name], name, { min, max: 24 * 3600 * 1000 });
  const companion = options['--companion'] || process.env.BURROWLY_COMPANION;
  if (!companion) throw h.usageError('缺少 --companion（burrowly-companion 的路径）');
  return {
    companion: path.resolve(companion),
    intervalMs: count('--interval-ms', DEFAULTS.intervalMs, 100),
    firstAfterMs: count('--first-after-ms', DEFAULTS.firstAfterMs, 0),
    maxMentions: count('--max-mentions', 0, 0),
    answerTimeoutMs: count('--answer-timeout-ms', DEFAULTS.answerTimeoutMs, 100),
    verbose: options['--verbose'] === true,
  };
}

class DemoDaemon {
  constructor(options, helpers) {
    this.options = options;
    this.h = helpers;
    this.home = undefined;
    this.companion = undefined;
    this.companionExited = false;
    this.stopping = false;
    this.faults = 0;
    this.pending = new Map(); // command id -> { cmd, expect, timer, onAnswer }
    this.nextCommand = 1;
    this.filed = 0;
    this.statuses = new Map(); // item id -> last status seen
    this.timers = new Set();
    this.windowShown = false;
    this.windowProbe = undefined;
    this.stderrTail = [];
    this.exitCode = 0;
    this.finished = new Promise((resolve) => {
      this.resolveFinished = resolve;
    });
  }

  say(step, detail = '') {
    process.stdout.write(`${timestamp()}  ${step}${detail ? `: ${detail}` : ''}\n`);
  }

  fault(text) {
    this.faults += 1;
    process.stdout.write(`${timestamp()}  PROTOCOL FAULT: ${text}\n`);
  }

  later(ms, fn) {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      fn();
    }, ms);
    this.timers.add(timer);
    return timer;
  }

  every(ms, fn) {
    const timer = setInterval(fn, ms);
    this.timers.add(timer);
    return timer;
  }

  // --- Start ---------------------------------------------------------------------------

  start() {
    // Everything this run writes lives under one fresh directory; the user's own state and
    // configuration are never looked at. cli.js resolves every path from HOME and
    // BURROWLY_CONFIG_PATH, so pointing them here moves the whole daemon.
    this.home = fs.mkdtempSync(path.join(os.tmpdir(), 'burrowly-demo-'));
    // A crash must not leave the home or the companion behind either.
    process.on('exit', () => this.emergencyCleanup());
    const env = process.env;
    env.HOME = this.home;
    env.XDG_CONFIG_HOME = path.join(this.home, '.config');
    env.XDG_STATE_HOME = path.join(this.home, '.local/state');
    env.XDG_DATA_HOME = path.join(this.home, '.local/share');
    env.XDG_CACHE_HOME = path.join(this.home, '.cache');
    env.BURROWLY_CONFIG_PATH = path.join(this.home, '.config/burrowly-channel/config.json');
    env.BURROWLY_CLI_PATH = this.h.cliPath;
    env.BURROWLY_NODE_BIN = process.execPath;

    // The daemon of this state is this process: the companion shows it as running.
    this.h.seed(['--pid', String(process.pid)]);
    // The pet is what rings on a new mention; a fresh home would start with it hidden.
    this.h.writeFileAtomic(
      path.join(env.XDG_CONFIG_HOME, 'burrowly-channel/companion.conf'),
      '[General]\nburrowly.showDesktopPet=true\n',
    );
    for (const item of this.readItems()) this.statuses.set(item.id, item.status);
    this.say('home', `${this.home} (throw-away; removed on exit)`);

    this.startCompanion();
    // Mentions start once the child has shown that it reads its input; a child that never
    // answers gets its fault reported and no mentions.
    this.send({ cmd: 'ping' }, () => {
      this.say('companion answers', 'pong');
      this.later(this.options.firstAfterMs, () => {
        this.fileMention();
        this.every(this.options.intervalMs, () => this.fileMention());
      });
    });
    this.every(this.options.pollMs, () => this.watchItems());
    if (env.DISPLAY && this.hasProgram('xdotool')) this.every(this.options.windowPollMs, () => this.watchWindow());

    for (const signal of ['SIGINT', 'SIGTERM']) {
      process.on(signal, () => {
        if (this.stopping) return;
        this.say('stopping', `${signal} received`);
        this.stop(this.faults > 0 ? 1 : 0);
      });
    }
    return this.finished;
  }

  hasProgram(name) {
    return (process.env.PATH || '')
      .split(':')
      .some((dir) => dir && fs.existsSync(path.join(dir, name)));
  }

  startCompanion() {
    // A process group of its own: the terminal's Ctrl+C reaches this process only, which
    // then ends the companion in order (end of input first), and whatever the companion
    // started can be found and ended with it.
    const child = childProcess.spawn(this.options.companion, ['--daemon'], {
      env: process.env,
      stdio: ['pipe', 'pipe', 'pipe'],
      detached: true,
    });
    this.companion = child;
    child.on('error', (error) => {
      this.say('companion failed to start', error.message);
      this.companionExited = true;
      this.stop(1);
    });
    child.on('exit', (code, signal) => {
      this.companionExited = true;
      this.companionEnd = signal ? `signal ${signal}` : `status ${code}`;
      if (this.stopping) return;
      this.say('companion exited', this.companionEnd);
      for (const line of this.stderrTail) process.stdout.write(`    ${line}\n`);
      this.stop(1);
    });
    child.stdin.on('error', () => {
      // Writes after the child went away: its exit is reported above.
    });
    readline.createInterface({ input: child.stdout }).on('line', (line) => this.onLine(line));
    readline.createInterface({ input: child.stderr }).on('line', (line) => {
      this.stderrTail.push(line);
      if (this.stderrTail.length > 20) this.stderrTail.shift();
      if (this.options.verbose) process.stderr.write(`companion: ${line}\n`);
    });
    this.say('companion started', `${this.options.companion} --daemon (pid ${child.pid})`);
  }

  // --- Line protocol ---------------------------------------------------------------------

  send(command, onAnswer) {
    const id = `${command.cmd}-${this.nextCommand++}`;
    const line = JSON.stringify({ ...command, id });
    const expect = { ping: 'pong', status: 'status' }[command.cmd] || 'result';
    const timer = this.later(this.options.answerTimeoutMs, () => {
      this.pending.delete(id);
      this.fault(`no ${expect} line for ${command.cmd} ${id} within ${this.options.answerTimeoutMs} ms`);
    });
    this.pending.set(id, { cmd: command.cmd, expect, timer, onAnswer });
    if (this.options.verbose) process.stdout.write(`    → ${line}\n`);
    if (this.companion && !this.companionExited) this.companion.stdin.write(`${line}\n`);
  }

  onLine(text) {
    if (this.options.verbose) process.stdout.write(`    ← ${text}\n`);
    let line;
    try {
      line = JSON.parse(text);
    } catch {
      line = undefined;
    }
    if (line === null || typeof line !== 'object' || Array.isArray(line) || typeof line.type !== 'string') {
      this.fault(`not a protocol line: ${text.slice(0, 200)}`);
      return;
    }
    if (line.type === 'ready') {
      this.say('companion ready', `notifications ${line.authStatus}`);
      return;
    }
    if (line.type === 'clicked') {
      this.say('clicked', `notification ${line.id} opened ${line.url}`);
      return;
    }
    const waiting = typeof line.id === 'string' ? this.pending.get(line.id) : undefined;
    if (!waiting) {
      this.fault(`answer to no command of ours: ${text.slice(0, 200)}`);
      return;
    }
    this.pending.delete(line.id);
    clearTimeout(waiting.timer);
    this.timers.delete(waiting.timer);
    if (line.type !== waiting.expect) {
      this.fault(`${waiting.cmd} ${line.id} answered with a ${line.type} line, not ${waiting.expect}`);
      return;
    }
    if (line.type === 'result' && line.ok !== true) {
      this.fault(`${waiting.cmd} ${line.id} failed: ${line.error || '(no error text)'}`);
      return;
    }
    if (waiting.onAnswer) waiting.onAnswer(line);
  }

  // --- Mentions ----------------------------------------------------------------------------

  fileMention() {
    if (this.stopping) return;
    if (this.options.maxMentions > 0 && this.filed >= this.options.maxMentions) return;
    this.filed += 1;
    const template = MENTIONS[(this.filed - 1) % MENTIONS.length];
    const number = String(this.filed).padStart(3, '0');
    const id = `mention-${number}`;
    const person = this.h.PEOPLE[template.person];
    const space = this.h.SPACES[template.space];
    const { webAppUrl } = this.h.readConfigLite(process.env.BURROWLY_CONFIG_PATH);
    const conversationId = `conv_live_${number}`;
    const now = new Date().toISOString();
    const item = this.h.newMentionItem({
      id,
      space,
      conversationId,
      title: template.title,
      webAppUrl,
      number: 500 + this.filed,
      sender: person,
      text: template.text,
      reasons: ['mention'],
      at: now,
    });
    // The item exists, complete, before anyone hears of it: the companion's refresh on
    // the notify line must find it.
    this.h.writeJsonAtomic(this.h.itemFilePath(id), item);
    this.statuses.set(id, 'new');
    this.h.bumpNotificationCount(now);
    this.h.log(`mention ${id} filed`);
    this.say('mention filed', `${id} 「${template.title}」 ${person.senderName}：${template.text}`);
    this.send(
      {
        cmd: 'notify',
        title: `${person.senderName} 在 #${template.title} 提到了你`,
        subtitle: space.name,
        body: template.text,
        url: item.conversationUrl,
        threadId: conversationId,
        sound: 'message-new-instant',
        inboxItemId: id,
      },
      (line) => this.say('notification posted', `${id} (notifications ${line.authStatus})`),
    );
  }

  // --- Watching the road -------------------------------------------------------------------

  readItems() {
    let names;
    try {
      names = fs.readdirSync(this.h.itemsDir()).filter((name) => name.endsWith('.json')).sort();
    } catch {
      return [];
    }
    const items = [];
    for (const name of names) {
      const item = this.h.readJsonObject(path.join(this.h.itemsDir(), name));
      if (item && typeof item.id === 'string' && typeof item.status === 'string') items.push(item);
    }
    return items;
  }

  watchItems() {
    for (const item of this.readItems()) {
      const before = this.statuses.get(item.id);
      if (before === item.status) continue;
      this.statuses.set(item.id, item.status);
      const agent = item.agent || {};
      switch (item.status) {
        case 'dispatched':
          this.say('dispatched', `${item.id} to the drafting agent${agent.pid ? ` (pid ${agent.pid})` : ''}`);
          break;
        case 'drafted':
          this.say('draft ready', `${item.id}: ${oneLine(agent.draft || '')}`);
          break;
        case 'failed':
          this.say('draft failed', `${item.id}: ${agent.error || ''}`);
          break;
        case 'replied':
          this.say('reply sent', `${item.id}: ${item.reply ? oneLine(item.reply.text) : ''}`);
          break;
        case 'dismissed':
          this.say('dismissed', item.id);
          break;
        default:
          this.say('item changed', `${item.id} is ${item.status}`);
      }
    }
  }

  watchWindow() {
    if (this.windowProbe || this.stopping) return;
    const probe = childProcess.execFile(
      'xdotool',
      ['search', '--onlyvisible', '--name', `^${INBOX_WINDOW_TITLE}$`],
      { timeout: 3000 },
      (error, stdout) => {
        this.windowProbe = undefined;
        if (this.stopping) return;
        const shown = !error && stdout.trim() !== '';
        if (shown && !this.windowShown && this.filed > 0) this.say('clicked', 'the inbox window is open');
        this.windowShown = shown;
      },
    );
    this.windowProbe = probe;
  }

  // --- Stop --------------------------------------------------------------------------------

  async stop(code) {
    if (this.stopping) return;
    this.stopping = true;
    this.exitCode = code;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    if (this.windowProbe) this.windowProbe.kill();
    await this.endCompanion();
    this.endDraftingChildren();
    fs.rmSync(this.home, { recursive: true, force: true });
    this.say('stopped', `companion ended with ${this.companionEnd}; removed ${this.home}${this.faults > 0 ? `; ${this.faults} protocol fault(s)` : ''}`);
    this.resolveFinished(this.exitCode);
  }

  waitForCompanionExit(ms) {
    if (this.companionExited) return Promise.resolve(true);
    return new Promise((resolve) => {
      const timer = setTimeout(() => resolve(false), ms);
      this.companion.once('exit', () => {
        clearTimeout(timer);
        resolve(true);
      });
    });
  }

  signalGroup(signal) {
    if (!this.companion || !this.companion.pid) return;
    try {
      process.kill(-this.companion.pid, signal);
    } catch {
      // The group is already empty.
    }
  }

  async endCompanion() {
    if (!this.companion) return;
    // End of input is how a notifier child is told to end.
    this.companion.stdin.end();
    if (!(await this.waitForCompanionExit(DEFAULTS.stopGraceMs))) {
      this.signalGroup('SIGTERM');
      if (!(await this.waitForCompanionExit(2000))) this.signalGroup('SIGKILL');
      await this.waitForCompanionExit(2000);
    }
    // Whatever the companion started and left running (a command still at work).
    this.signalGroup('SIGTERM');
    await new Promise((resolve) => setTimeout(resolve, 100));
    this.signalGroup('SIGKILL');
  }

  endDraftingChildren() {
    for (const item of this.readItems()) {
      const pid = item.agent && item.agent.pid;
      if (!Number.isInteger(pid) || pid <= 0 || item.agent.finishedAt) continue;
      if (!isDraftingChild(pid, this.h.cliPath)) continue;
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // Finished in the meantime.
      }
    }
  }

  emergencyCleanup() {
    if (this.companion && !this.companionExited) this.signalGroup('SIGKILL');
    if (this.home) fs.rmSync(this.home, { recursive: true, force: true });
  }
}

async function runDaemon(args, helpers) {
  const options = parseRunOptions(args, helpers);
  const daemon = new DemoDaemon(options, helpers);
  return daemon.start();
}

module.exports = { runDaemon };
