'use strict';

// Runs the stand-in daemon CLI as the companion does — a child process with arguments,
// a private HOME and optional standard input — and checks what it leaves on disk.

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, beforeEach, afterEach } = require('node:test');
const { waitFor } = require('./waitFor.js');

const CLI = path.resolve(__dirname, '../dist/src/cli.js');
const STATUSES = ['new', 'dispatched', 'drafted', 'replied', 'dismissed', 'failed'];

let home;

function cleanEnv(extra = {}) {
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (!key.startsWith('BURROWLY_')) env[key] = value;
  }
  return { ...env, HOME: home, ...extra };
}

function run(args, { env = {}, input } = {}) {
  const result = childProcess.spawnSync(process.execPath, [CLI, ...args], {
    env: cleanEnv(env),
    input: input === undefined ? '' : input,
    encoding: 'utf8',
  });
  return { code: result.status, stdout: result.stdout, stderr: result.stderr };
}

function lastLine(text) {
  const lines = text.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  return lines[lines.length - 1];
}

function assertSuccess(result) {
  assert.equal(result.code, 0, `stderr: ${result.stderr}`);
  assert.equal(result.stderr, '');
  assert.ok(lastLine(result.stdout), 'a success prints its message');
}

function assertFailure(result, code) {
  assert.equal(result.code, code, `stdout: ${result.stdout} stderr: ${result.stderr}`);
  const lines = result.stderr.split('\n').filter((l) => l.trim() !== '');
  assert.equal(lines.length, 1, `one line on stderr, got: ${JSON.stringify(result.stderr)}`);
}

const stateDir = () => path.join(home, '.local/state/burrowly-channel');
const itemsDir = () => path.join(stateDir(), 'inbox/items');
const configPath = () => path.join(home, '.config/burrowly-channel/config.json');
const readItem = (id) => JSON.parse(fs.readFileSync(path.join(itemsDir(), `${id}.json`), 'utf8'));
const readStatus = () => JSON.parse(fs.readFileSync(path.join(stateDir(), 'status.json'), 'utf8'));

function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

// The rules the companion decodes with: required keys present and typed, optional keys
// missing, null or typed. A seeded file that breaks them would silently vanish there.
const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;
const isInt = (v) => Number.isSafeInteger(v);
const isStr = (v) => typeof v === 'string';
const isStrArray = (v) => Array.isArray(v) && v.every(isStr);
const optional = (check) => (v) => v === undefined || v === null || check(v);

function checkRecord(record, fields, where) {
  assert.ok(record && typeof record === 'object' && !Array.isArray(record), `${where} is an object`);
  for (const [key, check] of Object.entries(fields)) {
    assert.ok(check(record[key]), `${where}.${key} = ${JSON.stringify(record[key])}`);
  }
}

function checkItem(item) {
  checkRecord(item, {
    schemaVersion: (v) => v === 1,
    id: isStr,
    createdAt: (v) => ISO.test(v),
    updatedAt: (v) => ISO.test(v),
    status: (v) => STATUSES.includes(v),
    spaceId: isStr,
    spaceName: isStr,
    conversationId: isStr,
    conversationTitle: isStr,
    conversationUrl: (v) => /^https?:\/\//.test(v),
    firstNumber: isInt,
    lastNumber: isInt,
    matchedReasons: isStrArray,
    messages: Array.isArray,
  }, item.id);
  for (const message of item.messages) {
    checkRecord(message, {
      number: isInt, senderId: isStr, senderName: isStr, viaAgent: optional(isStr), text: isStr,
      fileNames: isStrArray, createdAt: (v) => ISO.test(v),
    }, `${item.id}.message`);
  }
  if (item.agent !== undefined && item.agent !== null) {
    checkRecord(item.agent, {
      startedAt: (v) => ISO.test(v),
      finishedAt: optional((v) => ISO.test(v)),
      pid: optional((v) => Number.isInteger(v) && v >= -2147483648 && v <= 2147483647),
      model: optional(isStr), sessionId: optional(isStr), note: optional(isStr), summary: optional(isStr),
      draft: optional(isStr), error: optional(isStr), logPath: optional(isStr),
    }, `${item.id}.agent`);
  }
  if (item.reply !== undefined && item.reply !== null) {
    checkRecord(item.reply, {
      sentAt: (v) => ISO.test(v), messageNumber: isInt, text: isStr, mentionedUserIds: isStrArray,
    }, `${item.id}.reply`);
  }
}

function listItemFiles() {
  return fs.readdirSync(itemsDir()).sort();
}

beforeEach(() => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'burrowly-cli-'));
});

afterEach(() => {
  fs.rmSync(home, { recursive: true, force: true });
});

describe('seed', () => {
  it('writes items of every status, a live status file, the config and a log', () => {
    assertSuccess(run(['seed']));
    const files = listItemFiles();
    assert.ok(files.length >= 6);
    assert.ok(files.every((name) => name.endsWith('.json')), `only item files: ${files}`);
    const items = files.map((name) => JSON.parse(fs.readFileSync(path.join(itemsDir(), name), 'utf8')));
    items.forEach(checkItem);
    assert.deepEqual([...new Set(items.map((i) => i.status))].sort(), [...STATUSES].sort());
    assert.ok(items.some((i) => i.messages.some((m) => m.fileNames.length > 0)), 'attachments');
    assert.ok(items.some((i) => i.agent && i.agent.draft), 'an agent draft');
    const failed = items.find((i) => i.status === 'failed');
    assert.ok(failed.agent.error);
    assert.ok(fs.existsSync(failed.agent.logPath), 'the failed run names a log that exists');
    assert.ok(items.some((i) => /[\u4e00-\u9fff]/.test(i.messages[0]?.senderName ?? '')), 'Chinese names');

    const status = readStatus();
    assert.equal(status.pid, process.pid, 'the daemon pid is the process that ran seed');
    assert.ok(isAlive(status.pid));
    assert.ok(Object.values(status.connectedSpaces).some((s) => s.connected === true));
    assert.ok(isInt(status.notificationsSent));

    const config = JSON.parse(fs.readFileSync(configPath(), 'utf8'));
    assert.match(config.webAppUrl, /^https:\/\//);
    assert.ok(config.spaces.length >= 1 && config.spaces.every((s) => isStr(s.id) && isStr(s.name)));
    assert.ok(fs.statSync(path.join(stateDir(), 'logs/daemon.log')).size > 0);
  });

  for (const [args, expected] of [
    [['--count', '1'], 1],
    [['--count', '15'], 15],
  ]) {
    it(`honours ${args.join(' ')} with distinct ids`, () => {
      assertSuccess(run(['seed', ...args]));
      const items = listItemFiles().map((name) => JSON.parse(fs.readFileSync(path.join(itemsDir(), name), 'utf8')));
      assert.equal(items.length, expected);
      assert.equal(new Set(items.map((i) => i.id)).size, expected);
      items.forEach(checkItem);
    });
  }

  it('uses --config and --pid, and never overwrites an existing config', () => {
    const config = path.join(home, 'custom/config.json');
    fs.mkdirSync(path.dirname(config), { recursive: true });
    fs.writeFileSync(config, '{"webAppUrl": "https://mine.example", "token": "keep me"}');
    assertSuccess(run(['seed', '--config', config, '--pid', '0']));
    assert.equal(fs.readFileSync(config, 'utf8'), '{"webAppUrl": "https://mine.example", "token": "keep me"}');
    assert.equal(readStatus().pid, 0);
    assert.ok(readItem('demo-001').conversationUrl.startsWith('https://mine.example/'));
  });

  for (const args of [['--count', '0'], ['--count', 'many'], ['--pid', '-3'], ['--bogus']]) {
    it(`rejects ${args.join(' ')} as bad usage`, () => {
      assertFailure(run(['seed', ...args]), 2);
    });
  }
});

describe('inbox dispatch', () => {
  beforeEach(() => {
    assertSuccess(run(['seed']));
  });

  it('marks the item dispatched with a live detached agent that later writes the draft', async () => {
    const result = run(['inbox', 'dispatch', 'demo-001', '--config', configPath(), '--note', '  短一点 \n'], {
      env: { BURROWLY_DEMO_DRAFT_DELAY_MS: '400' },
    });
    assertSuccess(result);
    const dispatched = readItem('demo-001');
    assert.equal(dispatched.status, 'dispatched');
    assert.equal(dispatched.agent.note, '短一点');
    assert.equal(dispatched.agent.finishedAt, undefined);
    assert.ok(isInt(dispatched.agent.pid) && dispatched.agent.pid > 0);
    assert.ok(isAlive(dispatched.agent.pid), 'the agent runs after the command answered');
    checkItem(dispatched);

    const drafted = await waitFor(() => {
      const item = readItem('demo-001');
      return item.status === 'drafted' ? item : undefined;
    }, 'the draft');
    checkItem(drafted);
    assert.equal(drafted.agent.pid, dispatched.agent.pid);
    assert.equal(drafted.agent.startedAt, dispatched.agent.startedAt);
    for (const key of ['summary', 'draft', 'model', 'finishedAt']) assert.ok(drafted.agent[key], key);
    assert.ok(drafted.agent.draft.includes('短一点'), 'the note shapes the draft');
    await waitFor(() => !isAlive(dispatched.agent.pid), 'the agent to exit');
  });

  it('records a failed run when the demo asks for one', async () => {
    assertSuccess(run(['inbox', 'dispatch', 'demo-003', '--config', configPath()], {
      env: { BURROWLY_DEMO_DRAFT_DELAY_MS: '200', BURROWLY_DEMO_DRAFT_RESULT: 'failed' },
    }));
    const failed = await waitFor(() => {
      const item = readItem('demo-003');
      return item.status === 'failed' ? item : undefined;
    }, 'the failed run');
    checkItem(failed);
    assert.ok(failed.agent.error && failed.agent.finishedAt);
    assert.equal(failed.agent.draft, undefined, 'the earlier draft belongs to the earlier run');
  });

  it('answers before the agent finishes, without holding the caller\'s pipes open', async () => {
    const started = childProcess.spawn(process.execPath, [CLI, 'inbox', 'dispatch', 'demo-007', '--config', configPath()], {
      env: cleanEnv({ BURROWLY_DEMO_DRAFT_DELAY_MS: '3000' }),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    started.stdout.on('data', (chunk) => { stdout += chunk; });
    const code = await new Promise((resolve) => started.on('close', resolve));
    assert.equal(code, 0);
    assert.ok(lastLine(stdout));
    const item = readItem('demo-007');
    assert.equal(item.status, 'dispatched', 'pipes closed while the agent was still drafting');
    process.kill(item.agent.pid, 'SIGTERM');
  });

  it('leaves a later decision alone: dismissing during the draft wins', async () => {
    // Long enough for the dismiss command to start and finish on a busy machine first.
    assertSuccess(run(['inbox', 'dispatch', 'demo-001', '--config', configPath()], {
      env: { BURROWLY_DEMO_DRAFT_DELAY_MS: '4000' },
    }));
    const pid = readItem('demo-001').agent.pid;
    assertSuccess(run(['inbox', 'dismiss', 'demo-001']));
    assert.equal(readItem('demo-001').agent.draft, undefined, 'dismissed before the draft was due');
    await waitFor(() => !isAlive(pid), 'the agent to exit');
    const item = readItem('demo-001');
    assert.equal(item.status, 'dismissed');
    assert.equal(item.agent.draft, undefined);
  });

  for (const [code, hint] of [['78', /login/], ['127', /install/]]) {
    it(`exits ${code} with a one-line command hint and leaves the item untouched`, () => {
      const before = fs.readFileSync(path.join(itemsDir(), 'demo-006.json'), 'utf8');
      const result = run(['inbox', 'dispatch', 'demo-006', '--config', configPath()], {
        env: { BURROWLY_DEMO_DISPATCH_EXIT: code },
      });
      assertFailure(result, Number(code));
      assert.match(result.stderr.trim(), hint);
      assert.equal(fs.readFileSync(path.join(itemsDir(), 'demo-006.json'), 'utf8'), before);
    });
  }

  for (const [name, args, code] of [
    ['an unknown id', ['inbox', 'dispatch', 'nope', '--config', 'c.json'], 1],
    ['a path as id', ['inbox', 'dispatch', '../demo-001', '--config', 'c.json'], 1],
    ['a replied item', ['inbox', 'dispatch', 'demo-004', '--config', 'c.json'], 1],
    ['no --config', ['inbox', 'dispatch', 'demo-001'], 2],
    ['no id', ['inbox', 'dispatch', '--config', 'c.json'], 2],
    ['--note without value', ['inbox', 'dispatch', 'demo-001', '--config', 'c.json', '--note'], 2],
  ]) {
    it(`fails for ${name}`, () => {
      const before = listItemFiles().map((n) => fs.readFileSync(path.join(itemsDir(), n), 'utf8'));
      assertFailure(run(args), code);
      assert.deepEqual(listItemFiles().map((n) => fs.readFileSync(path.join(itemsDir(), n), 'utf8')), before);
    });
  }
});

describe('inbox reply and dismiss', () => {
  beforeEach(() => {
    assertSuccess(run(['seed']));
  });

  for (const [name, extra, mentioned] of [
    ['mentions every sender once, in order', [], ['u_zhouyuan', 'u_linxi', 'u_suhe']],
    ['mentions nobody with --no-mention', ['--no-mention'], []],
  ]) {
    it(`records the reply and ${name}`, () => {
      const before = readItem('demo-003');
      const text = '--看起来像选项的回复\n第二行';
      assertSuccess(run(['inbox', 'reply', 'demo-003', '--yes', '--text', text, '--config', configPath(), ...extra]));
      const item = readItem('demo-003');
      checkItem(item);
      assert.equal(item.status, 'replied');
      assert.equal(item.reply.text, text);
      assert.equal(item.reply.messageNumber, before.lastNumber + 1);
      assert.deepEqual(item.reply.mentionedUserIds, mentioned);
      assert.deepEqual(item.messages, before.messages);
    });
  }

  for (const [name, args, code] of [
    ['without --yes', ['inbox', 'reply', 'demo-001', '--text', 'hi', '--config', 'c.json'], 1],
    ['with blank text', ['inbox', 'reply', 'demo-001', '--yes', '--text', '  \n', '--config', 'c.json'], 1],
    ['to a dismissed item', ['inbox', 'reply', 'demo-005', '--yes', '--text', 'hi', '--config', 'c.json'], 1],
    ['to an unknown id', ['inbox', 'reply', 'nope', '--yes', '--text', 'hi', '--config', 'c.json'], 1],
    ['without --text', ['inbox', 'reply', 'demo-001', '--yes', '--config', 'c.json'], 1],
  ]) {
    it(`refuses a reply ${name} and sends nothing`, () => {
      const before = fs.readFileSync(path.join(itemsDir(), 'demo-001.json'), 'utf8');
      assertFailure(run(args), code);
      assert.equal(fs.readFileSync(path.join(itemsDir(), 'demo-001.json'), 'utf8'), before);
    });
  }

  it('dismisses without a config argument', () => {
    assertSuccess(run(['inbox', 'dismiss', 'demo-001']));
    const item = readItem('demo-001');
    checkItem(item);
    assert.equal(item.status, 'dismissed');
    assertFailure(run(['inbox', 'dismiss', 'nope']), 1);
  });

  it('leaves no temporary files behind', () => {
    assertSuccess(run(['inbox', 'dismiss', 'demo-002']));
    assertSuccess(run(['inbox', 'reply', 'demo-001', '--yes', '--text', 'ok', '--config', configPath()]));
    assert.ok(listItemFiles().every((name) => /^demo-\d{3}\.json$/.test(name)), listItemFiles().join(','));
  });
});

describe('test-notify and restart', () => {
  it('test-notify files a new item for a test mention', () => {
    assertSuccess(run(['seed']));
    const before = new Set(listItemFiles());
    const sentBefore = readStatus().notificationsSent;
    const result = run(['test-notify', '--config', configPath()]);
    assertSuccess(result);
    const added = listItemFiles().filter((name) => !before.has(name));
    assert.equal(added.length, 1);
    const item = JSON.parse(fs.readFileSync(path.join(itemsDir(), added[0]), 'utf8'));
    checkItem(item);
    assert.equal(item.status, 'new');
    assert.ok(lastLine(result.stdout).includes(item.id));
    assert.equal(readStatus().notificationsSent, sentBefore + 1);
  });

  it('test-notify works before anything was seeded', () => {
    assertSuccess(run(['test-notify', '--config', path.join(home, 'missing.json')]));
    assert.equal(listItemFiles().length, 1);
    assertFailure(run(['test-notify']), 2);
  });

  it('restart rewrites the status with a new start time and keeps the rest', async () => {
    assertSuccess(run(['seed']));
    const before = readStatus();
    await new Promise((resolve) => setTimeout(resolve, 5));
    assertSuccess(run(['restart']));
    const after = readStatus();
    assert.notEqual(after.startedAt, before.startedAt);
    assert.notEqual(after.updatedAt, before.updatedAt);
    assert.ok(after.startedAt > before.startedAt);
    assert.equal(after.pid, before.pid);
    assert.deepEqual(after.connectedSpaces, before.connectedSpaces);
  });

  it('restart without a status file writes a readable one', () => {
    assertSuccess(run(['restart']));
    const status = readStatus();
    assert.equal(status.pid, process.pid);
    assert.ok(ISO.test(status.startedAt) && isInt(status.notificationsSent));
  });
});

describe('agent-settings', () => {
  const show = () => {
    const result = run(['agent-settings', 'show', '--config', configPath()]);
    assertSuccess(result);
    assert.equal(result.stdout.trim().split('\n').length, 1, 'the snapshot is also the one-line message');
    return JSON.parse(result.stdout);
  };
  const save = (update) => run(['agent-settings', 'save', '--config', configPath()], {
    input: typeof update === 'string' ? update : JSON.stringify(update),
  });
  const settingsFile = () => path.join(path.dirname(configPath()), 'agent-settings.json');
  const KEY = 'sk-test-7c1d9e0f-secret';

  it('shows the default mode before anything is saved', () => {
    assert.deepEqual(show(), { mode: 'default', model: null, baseUrl: null, hasApiKey: false });
  });

  it('saves a custom endpoint, keeps the key private and never prints it', () => {
    const result = save({ mode: 'custom', baseUrl: 'https://gateway.example/anthropic', apiKey: KEY });
    assertSuccess(result);
    assert.ok(!result.stdout.includes(KEY) && !result.stderr.includes(KEY));
    assert.equal(fs.statSync(settingsFile()).mode & 0o777, 0o600);
    const snapshot = show();
    assert.equal(snapshot.mode, 'custom');
    assert.equal(snapshot.baseUrl, 'https://gateway.example/anthropic');
    assert.equal(snapshot.hasApiKey, true);
    assert.ok(!JSON.stringify(snapshot).includes(KEY));
    assert.ok(fs.readdirSync(path.dirname(configPath())).every((n) => !n.endsWith('.tmp')));
  });

  it('an empty key keeps the stored one; switching to default keeps it too', () => {
    assertSuccess(save({ mode: 'custom', baseUrl: 'https://a.example', apiKey: KEY }));
    assertSuccess(save({ mode: 'custom', baseUrl: 'https://b.example', apiKey: '' }));
    assert.deepEqual(show(), { mode: 'custom', model: 'claude-sonnet-4-5', baseUrl: 'https://b.example', hasApiKey: true });
    assertSuccess(save({ mode: 'default' }));
    assert.equal(show().mode, 'default');
    assert.equal(show().hasApiKey, true);
  });

  it('shows an existing older configuration by its model', () => {
    fs.mkdirSync(path.dirname(settingsFile()), { recursive: true });
    fs.writeFileSync(settingsFile(), JSON.stringify({ mode: 'existing', model: 'claude-3-opus' }));
    assert.deepEqual(show(), { mode: 'existing', model: 'claude-3-opus', baseUrl: null, hasApiKey: false });
  });

  for (const [name, update] of [
    ['invalid JSON', '{"mode": '],
    ['a JSON array', '[]'],
    ['an unknown mode', { mode: 'turbo' }],
    ['mode existing', { mode: 'existing' }],
    ['custom without base address', { mode: 'custom', apiKey: KEY }],
    ['custom with a file link', { mode: 'custom', baseUrl: 'file:///etc/passwd', apiKey: KEY }],
    ['custom without any key', { mode: 'custom', baseUrl: 'https://a.example', apiKey: '' }],
    ['a numeric key', { mode: 'custom', baseUrl: 'https://a.example', apiKey: 42 }],
  ]) {
    it(`rejects ${name} and keeps the stored settings`, () => {
      assertSuccess(save({ mode: 'default' }));
      const before = fs.readFileSync(settingsFile(), 'utf8');
      const result = save(update);
      assertFailure(result, 1);
      assert.ok(!result.stderr.includes(KEY));
      assert.equal(fs.readFileSync(settingsFile(), 'utf8'), before);
    });
  }

  it('needs --config', () => {
    assertFailure(run(['agent-settings', 'show']), 2);
  });
});

describe('command line', () => {
  for (const args of [[], ['bogus'], ['inbox'], ['inbox', 'archive', 'x'], ['agent-settings', 'load']]) {
    it(`exits 2 for ${JSON.stringify(args)}`, () => {
      assertFailure(run(args), 2);
    });
  }
});
