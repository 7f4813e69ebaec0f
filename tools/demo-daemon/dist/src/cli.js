#!/usr/bin/env node
// Stand-in for the Burrowly Channel daemon's command-line program. It keeps the
// daemon's files under $HOME/.local/state/burrowly-channel the way the daemon does and
// answers the commands the desktop companion runs, so the companion can be developed,
// demonstrated and tested without the chat service. Node 20, no packages.
//
// Contract the companion relies on: exit status 0 with the user-facing message as the
// last line of standard output; any failure a non-zero status with a one-line message
// on standard error; unknown commands and bad usage exit 2.
'use strict';

const childProcess = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const DEFAULT_WEB_APP_URL = 'https://app.burrowly.example';
const DEFAULT_DRAFT_DELAY_MS = 1500;
const DRAFT_MODEL = 'claude-sonnet-4-5';
// Exit statuses of a dispatch whose agent tool cannot run, with the command the user
// should run in a terminal; the companion offers to copy exactly that line.
const DISPATCH_HINTS = {
  78: 'claude /login',
  127: 'npm install -g @anthropic-ai/claude-code',
};

class CliError extends Error {
  constructor(message, exitCode = 1) {
    super(message);
    this.exitCode = exitCode;
  }
}

const usageError = (message) => new CliError(message, 2);

// ---------------------------------------------------------------------------------
// Locations

function homeDir() {
  return process.env.HOME !== undefined ? process.env.HOME : os.homedir();
}

function stateDir() {
  return path.join(homeDir(), '.local/state/burrowly-channel');
}

function itemsDir() {
  return path.join(stateDir(), 'inbox/items');
}

function statusPath() {
  return path.join(stateDir(), 'status.json');
}

function logDir() {
  return path.join(stateDir(), 'logs');
}

function defaultConfigPath() {
  const fromEnv = process.env.BURROWLY_CONFIG_PATH;
  return fromEnv ? fromEnv : path.join(homeDir(), '.config/burrowly-channel/config.json');
}

// The drafting agent's settings live beside the channel configuration; the file holds
// the API key and is therefore readable by its owner only.
function agentSettingsPath(configPath) {
  return path.join(path.dirname(configPath), 'agent-settings.json');
}

// ---------------------------------------------------------------------------------
// Files

function nowIso() {
  return new Date().toISOString();
}

function isoMinutesAgo(minutes) {
  return new Date(Date.now() - minutes * 60 * 1000).toISOString();
}

// Readers of the directory must never see a half-written file: write a hidden
// temporary file in the same directory (same file system), flush it, then rename it
// over the target. The temporary name does not end in ".json", so listings skip it.
function writeFileAtomic(file, text, mode = 0o644) {
  const dir = path.dirname(file);
  fs.mkdirSync(dir, { recursive: true });
  const tmp = path.join(dir, `.${path.basename(file)}.${process.pid}.${crypto.randomBytes(4).toString('hex')}.tmp`);
  const fd = fs.openSync(tmp, 'wx', mode);
  try {
    fs.fchmodSync(fd, mode);
    fs.writeSync(fd, text);
    fs.fsyncSync(fd);
  } catch (error) {
    fs.closeSync(fd);
    fs.rmSync(tmp, { force: true });
    throw error;
  }
  fs.closeSync(fd);
  try {
    fs.renameSync(tmp, file);
  } catch (error) {
    fs.rmSync(tmp, { force: true });
    throw error;
  }
}

function writeJsonAtomic(file, value, mode) {
  writeFileAtomic(file, JSON.stringify(value, null, 2) + '\n', mode);
}

function readJsonObject(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch {
    return undefined;
  }
  try {
    const value = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

function log(line) {
  try {
    fs.mkdirSync(logDir(), { recursive: true });
    fs.appendFileSync(path.join(logDir(), 'daemon.log'), `${nowIso()} ${line}\n`);
  } catch {
    // The log is a convenience; a full disk must not turn a done action into a failure.
  }
}

function itemFilePath(id) {
  return path.join(itemsDir(), `${id}.json`);
}

// Items are found by their recorded id, never by building a path from the argument,
// so an id such as "../x" can only fail to match.
function findItem(id) {
  let names;
  try {
    names = fs.readdirSync(itemsDir()).filter((name) => name.endsWith('.json')).sort();
  } catch {
    names = [];
  }
  for (const name of names) {
    const file = path.join(itemsDir(), name);
    const item = readJsonObject(file);
    if (item && item.id === id) return { file, item };
  }
  throw new CliError(`找不到条目 ${id}`);
}

// ---------------------------------------------------------------------------------
// Arguments

// Parses options after the command words. valueOptions take the next argument
// verbatim (a reply text may itself start with "--"); flags take none.
function parseOptions(args, { valueOptions = [], flags = [], positionals = 0 }) {
  const options = {};
  const rest = [];
  for (let i = 0; i < args.length; i += 1) {
    const arg = args[i];
    if (valueOptions.includes(arg)) {
      if (i + 1 >= args.length) throw usageError(`选项 ${arg} 缺少取值`);
      options[arg] = args[i + 1];
      i += 1;
    } else if (flags.includes(arg)) {
      options[arg] = true;
    } else if (arg.startsWith('--')) {
      throw usageError(`未知选项：${arg}`);
    } else {
      rest.push(arg);
    }
  }
  if (rest.length !== positionals) {
    throw usageError(positionals === 1 ? '缺少条目 ID（或多余的参数）' : `多余的参数：${rest.join(' ')}`);
  }
  return { options, positionals: rest };
}

function requireConfig(options) {
  const config = options['--config'];
  if (!config) throw usageError('缺少 --config 配置文件路径');
  return config;
}

function parseCount(text, name, { min, max }) {
  if (!/^\d+$/.test(text)) throw usageError(`${name} 需要整数，得到：${text}`);
  const value = Number(text);
  if (value < min || value > max) throw usageError(`${name} 需要在 ${min} 到 ${max} 之间`);
  return value;
}

// ---------------------------------------------------------------------------------
// Item helpers

function collapse(text) {
  return String(text).replace(/\s+/gu, ' ').trim();
}

function previewOf(item) {
  const last = Array.isArray(item.messages) ? item.messages[item.messages.length - 1] : undefined;
  if (!last) return '(无文字)';
  const text = collapse(last.text || '');
  if (text) return text;
  if (Array.isArray(last.fileNames) && last.fileNames.length > 0) return `[附件: ${last.fileNames.join('、')}]`;
  return '(无文字)';
}

function senderIdsOf(item) {
  const ids = [];
  for (const message of item.messages || []) {
    if (typeof message.senderId === 'string' && !ids.includes(message.senderId)) ids.push(message.senderId);
  }
  return ids;
}

function senderNamesOf(item) {
  const names = [];
  for (const message of item.messages || []) {
    if (!names.includes(message.senderName)) names.push(message.senderName);
  }
  return names;
}

function isProcessAlive(pid) {
  if (!Number.isInteger(pid) || pid <= 0) return false;
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

function requireOpen(item) {
  if (item.status === 'replied' || item.status === 'dismissed') {
    throw new CliError(`条目 ${item.id} 已${item.status === 'replied' ? '回复' : '忽略'}，不能再派给 Agent`);
  }
}

// ---------------------------------------------------------------------------------
// inbox dispatch / reply / dismiss

function dispatchExitOverride() {
  const raw = process.env.BURROWLY_DEMO_DISPATCH_EXIT;
  if (raw === undefined || raw === '' || raw === '0') return undefined;
  if (!/^\d+$/.test(raw) || Number(raw) > 255) {
    throw usageError(`BURROWLY_DEMO_DISPATCH_EXIT 需要 0 到 255 的整数，得到：${raw}`);
  }
  return Number(raw);
}

function draftDelayMs() {
  const raw = process.env.BURROWLY_DEMO_DRAFT_DELAY_MS;
  if (raw === undefined || raw === '') return DEFAULT_DRAFT_DELAY_MS;
  if (!/^\d+$/.test(raw)) throw usageError(`BURROWLY_DEMO_DRAFT_DELAY_MS 需要非负整数，得到：${raw}`);
  return Number(raw);
}

function cmdDispatch(args) {
  const { options, positionals } = parseOptions(args, { valueOptions: ['--config', '--note'], positionals: 1 });
  requireConfig(options);
  const [id] = positionals;
  const delay = draftDelayMs();
  const override = dispatchExitOverride();
  const { file, item } = findItem(id);
  requireOpen(item);
  if (item.status === 'dispatched' && item.agent && !item.agent.finishedAt && isProcessAlive(item.agent.pid)) {
    throw new CliError(`条目 ${id} 的 Agent 正在拟稿（pid ${item.agent.pid}）`);
  }
  if (override !== undefined) {
    const hint = DISPATCH_HINTS[override] || `Agent 无法启动（退出码 ${override}）`;
    log(`dispatch ${id} refused with exit ${override}`);
    throw new CliError(hint, override);
  }

  // The drafting child must not inherit our pipes: the caller waits for them to close,
  // and the draft arrives long after this command has answered.
  const child = childProcess.spawn(process.execPath, [__filename, '__draft', id], {
    detached: true,
    stdio: 'ignore',
    env: { ...process.env, BURROWLY_DEMO_DRAFT_DELAY_MS: String(delay) },
  });
  child.unref();

  const now = nowIso();
  const agent = { startedAt: now, pid: child.pid };
  const note = options['--note'] === undefined ? '' : options['--note'].trim();
  if (note !== '') agent.note = note;
  item.status = 'dispatched';
  item.updatedAt = now;
  item.agent = agent;
  writeJsonAtomic(file, item);
  log(`dispatch ${id} agent pid ${child.pid}`);
  return `已派给 Agent 拟稿：${item.conversationTitle}（pid ${child.pid}）`;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The "drafting" child of a dispatch: waits, then writes the draft into the item unless
// the item moved on (dismissed, replied, dispatched again) in the meantime.
async function cmdDraft(args) {
  const [id] = args;
  await sleep(draftDelayMs());
  // The dispatching command records our pid right after starting us; give it a moment.
  for (let attempt = 0; attempt < 50; attempt += 1) {
    let found;
    try {
      found = findItem(id);
    } catch {
      return 'gone';
    }
    const { file, item } = found;
    const agent = item.agent || {};
    if (agent.pid === process.pid) {
      if (item.status !== 'dispatched' || agent.finishedAt) return 'superseded';
      finishDraft(file, item);
      return 'drafted';
    }
    await sleep(100);
  }
  log(`draft ${id} abandoned: item does not name agent pid ${process.pid}`);
  return 'abandoned';
}

function finishDraft(file, item) {
  const now = nowIso();
  const agentLog = path.join(logDir(), `agent-${item.id}.log`);
  const agent = { ...item.agent, finishedAt: now, model: DRAFT_MODEL, sessionId: crypto.randomUUID(), logPath: agentLog };
  const names = senderNamesOf(item);
  const who = names.length > 0 ? names.slice(0, 2).join('、') : '有人';
  if (process.env.BURROWLY_DEMO_DRAFT_RESULT === 'failed') {
    agent.error = 'Agent 拟稿失败：模型请求超时（演示）';
    item.status = 'failed';
  } else {
    agent.summary = `${who}在「${item.conversationTitle}」中 @ 了你：${previewOf(item)}`;
    const noteLine = agent.note ? `\n（按你的备注：${agent.note}）` : '';
    agent.draft = `收到，关于「${item.conversationTitle}」我这边已经看过了，稍后把结论同步给大家。${noteLine}`;
    item.status = 'drafted';
  }
  item.agent = agent;
  item.updatedAt = now;
  try {
    fs.mkdirSync(logDir(), { recursive: true });
    fs.appendFileSync(agentLog, `${now} agent pid ${process.pid} finished: ${item.status}\n`);
  } catch {
    // See log().
  }
  writeJsonAtomic(file, item);
  log(`draft ${item.id} ${item.status}`);
}

function cmdReply(args) {
  const { options, positionals } = parseOptions(args, {
    valueOptions: ['--config', '--text'],
    flags: ['--yes', '--no-mention'],
    positionals: 1,
  });
  requireConfig(options);
  const [id] = positionals;
  if (!options['--yes']) throw new CliError('发送回复需要 --yes 确认，未发送');
  const text = options['--text'];
  if (text === undefined || text.trim() === '') throw new CliError('回复内容为空，未发送');
  const { file, item } = findItem(id);
  if (item.status === 'dismissed') throw new CliError(`条目 ${id} 已忽略，未发送`);
  const lastNumber = Number.isSafeInteger(item.lastNumber) ? item.lastNumber : 0;
  const now = nowIso();
  item.reply = {
    sentAt: now,
    messageNumber: lastNumber + 1,
    text,
    mentionedUserIds: options['--no-mention'] ? [] : senderIdsOf(item),
  };
  item.status = 'replied';
  item.updatedAt = now;
  writeJsonAtomic(file, item);
  log(`reply ${id} #${lastNumber + 1}`);
  return `已回复「${item.conversationTitle}」`;
}

function cmdDismiss(args) {
  const { positionals } = parseOptions(args, { positionals: 1 });
  const [id] = positionals;
  const { file, item } = findItem(id);
  item.status = 'dismissed';
  item.updatedAt = nowIso();
  writeJsonAtomic(file, item);
  log(`dismiss ${id}`);
  return `已忽略「${item.conversationTitle}」`;
}

// ---------------------------------------------------------------------------------
// test-notify / restart

function readConfigLite(configPath) {
  const config = readJsonObject(configPath) || {};
  const webAppUrl = typeof config.webAppUrl === 'string' && config.webAppUrl ? config.webAppUrl : DEFAULT_WEB_APP_URL;
  const spaces = Array.isArray(config.spaces)
    ? config.spaces.filter((s) => s && typeof s.id === 'string' && typeof s.name === 'string')
    : [];
  return { webAppUrl, spaces };
}

function conversationUrl(webAppUrl, spaceId, conversationId) {
  return `${webAppUrl.replace(/\/+$/, '')}/spaces/${encodeURIComponent(spaceId)}/conversations/${encodeURIComponent(conversationId)}`;
}

function bumpNotificationCount(at) {
  const status = readJsonObject(statusPath());
  if (!status) return;
  status.notificationsSent = (Number.isSafeInteger(status.notificationsSent) ? status.notificationsSent : 0) + 1;
  status.lastNotificationAt = at;
  status.updatedAt = at;
  writeJsonAtomic(statusPath(), status);
}

// A new item of one message, as the daemon files a fresh mention.
function newMentionItem({ id, space, conversationId, title, webAppUrl, number, sender, text, reasons, at }) {
  return {
    schemaVersion: 1,
    id,
    createdAt: at,
    updatedAt: at,
    status: 'new',
    spaceId: space.id,
    spaceName: space.name,
    conversationId,
    conversationTitle: title,
    conversationUrl: conversationUrl(webAppUrl, space.id, conversationId),
    firstNumber: number,
    lastNumber: number,
    matchedReasons: reasons,
    messages: [
      { number, senderId: sender.senderId, senderName: sender.senderName, text, fileNames: [], createdAt: at },
    ],
  };
}

function cmdTestNotify(args) {
  const { options } = parseOptions(args, { valueOptions: ['--config'] });
  const { webAppUrl, spaces } = readConfigLite(requireConfig(options));
  const space = spaces[0] || { id: 'spc_burrowly', name: 'Burrowly' };
  const now = nowIso();
  const id = `test-${Date.now()}-${crypto.randomBytes(2).toString('hex')}`;
  const item = newMentionItem({
    id,
    space,
    conversationId: 'conv_test_notify',
    title: '测试通知',
    webAppUrl,
    number: 1,
    sender: { senderId: 'u_burrowly', senderName: 'Burrowly' },
    text: '这是一条测试通知：@你 能看到这条消息说明通知链路正常。',
    reasons: ['test'],
    at: now,
  });
  writeJsonAtomic(itemFilePath(id), item);
  bumpNotificationCount(now);
  log(`test-notify ${id}`);
  return `已发送测试通知（条目 ${id}）`;
}

function statusSpacesFromConfig(spaces, now) {
  const connectedSpaces = {};
  spaces.forEach((space, index) => {
    connectedSpaces[space.id] = {
      name: space.name,
      connected: index === 0,
      lastOpenAt: index === 0 ? now : null,
      lastEventAt: index === 0 ? now : null,
      reconnectCount: index === 0 ? 0 : 3,
      lastError: index === 0 ? null : 'SSE 连接中断，正在重连',
    };
  });
  return connectedSpaces;
}

function cmdRestart(args) {
  parseOptions(args, {});
  const now = nowIso();
  const previous = readJsonObject(statusPath());
  const status = previous
    ? { ...previous, startedAt: now, updatedAt: now }
    : {
        pid: process.ppid,
        startedAt: now,
        updatedAt: now,
        connectedSpaces: statusSpacesFromConfig(readConfigLite(defaultConfigPath()).spaces, now),
        notificationsSent: 0,
      };
  writeJsonAtomic(statusPath(), status);
  log('restart');
  return '守护进程已重启';
}

// ---------------------------------------------------------------------------------
// agent-settings

function readAgentSettings(configPath) {
  const stored = readJsonObject(agentSettingsPath(configPath)) || {};
  const mode = ['default', 'custom', 'existing'].includes(stored.mode) ? stored.mode : 'default';
  return {
    mode,
    model: typeof stored.model === 'string' ? stored.model : undefined,
    baseUrl: typeof stored.baseUrl === 'string' ? stored.baseUrl : undefined,
    apiKey: typeof stored.apiKey === 'string' && stored.apiKey !== '' ? stored.apiKey : undefined,
  };
}

function cmdAgentSettingsShow(args) {
  const { options } = parseOptions(args, { valueOptions: ['--config'] });
  const settings = readAgentSettings(requireConfig(options));
  const snapshot = {
    mode: settings.mode,
    model: settings.mode === 'default' ? null : settings.model || DRAFT_MODEL,
    baseUrl: settings.baseUrl || null,
    hasApiKey: settings.apiKey !== undefined,
  };
  return JSON.stringify(snapshot);
}

function isHttpUrl(text) {
  try {
    const url = new URL(text);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.host !== '';
  } catch {
    return false;
  }
}

function cmdAgentSettingsSave(args, input) {
  const { options } = parseOptions(args, { valueOptions: ['--config'] });
  const configPath = requireConfig(options);
  let update;
  try {
    update = JSON.parse(input);
  } catch {
    throw new CliError('拟稿设置不是有效的 JSON');
  }
  if (update === null || typeof update !== 'object' || Array.isArray(update)) {
    throw new CliError('拟稿设置必须是一个 JSON 对象');
  }
  const { mode, baseUrl, apiKey } = update;
  if (mode === 'existing') throw new CliError('“沿用旧配置”只能读取，不能保存');
  if (mode !== 'default' && mode !== 'custom') throw new CliError(`未知的拟稿方式：${String(mode)}`);
  if (baseUrl !== undefined && typeof baseUrl !== 'string') throw new CliError('baseUrl 必须是字符串');
  if (apiKey !== undefined && typeof apiKey !== 'string') throw new CliError('apiKey 必须是字符串');

  const current = readAgentSettings(configPath);
  const next = { mode, model: current.model, baseUrl: current.baseUrl, apiKey: current.apiKey };
  if (mode === 'custom') {
    if (baseUrl === undefined || !isHttpUrl(baseUrl.trim())) {
      throw new CliError('自定义 API 需要以 http:// 或 https:// 开头的 Base URL');
    }
    next.baseUrl = baseUrl.trim();
    // An empty key keeps the stored one: the settings window never shows the key and
    // sends its empty field when the user leaves it alone.
    if (apiKey !== undefined && apiKey !== '') next.apiKey = apiKey;
    if (next.apiKey === undefined) throw new CliError('自定义 API 需要 API Key');
  }
  writeJsonAtomic(agentSettingsPath(configPath), next, 0o600);
  log(`agent-settings saved: mode ${mode}`);
  return mode === 'custom' ? `已保存拟稿设置：自定义 API（${next.baseUrl}）` : '已保存拟稿设置：跟随 Claude Code';
}

function readStdin() {
  try {
    return fs.readFileSync(0, 'utf8');
  } catch (error) {
    if (error.code === 'EAGAIN' || error.code === 'EOF') return '';
    throw error;
  }
}

// ---------------------------------------------------------------------------------
// seed

const SPACES = [
  { id: 'spc_lark', name: '云雀产品组' },
  { id: 'spc_wren', name: '鹪鹩设计组' },
];

const PEOPLE = {
  linxi: { senderId: 'u_linxi', senderName: '林夕' },
  zhouyuan: { senderId: 'u_zhouyuan', senderName: '周远' },
  aqing: { senderId: 'u_aqing', senderName: '阿青' },
  suhe: { senderId: 'u_suhe', senderName: '苏禾' },
  bot: { senderId: 'u_ci_bot', senderName: '构建机器人' },
};

// One template per situation the companion shows; minutesAgo spreads them over today,
// yesterday and earlier so both compact time forms appear.
const TEMPLATES = [
  {
    status: 'new',
    space: 0,
    title: '周五发版排期',
    minutesAgo: 3,
    reasons: ['mention'],
    messages: [
      [PEOPLE.linxi, '@你 周五能发版吗？回归测试还剩两项没跑完。'],
      [PEOPLE.zhouyuan, '测试报告在这里，麻烦看下 👀', ['回归测试报告.pdf']],
    ],
  },
  {
    status: 'dispatched',
    space: 1,
    title: '新版图标评审',
    minutesAgo: 12,
    reasons: ['mention'],
    messages: [[PEOPLE.aqing, '@你 帮忙看看这三版图标，哪个更适合深色模式？', ['icon-a.png', 'icon-b.png', 'icon-c.png']]],
    agent: (at) => ({ startedAt: at(1), note: '偏好简洁的方案' }),
  },
  {
    status: 'drafted',
    space: 0,
    title: '接口变更通知',
    minutesAgo: 45,
    reasons: ['mention', 'keyword:接口'],
    messages: [
      [PEOPLE.zhouyuan, '下周起 /v2/orders 的分页参数改名为 cursor。'],
      [PEOPLE.linxi, '客户端这边要跟着改吗？'],
      [PEOPLE.suhe, '@你 移动端的排期能对一下吗？'],
      [PEOPLE.zhouyuan, '旧参数会保留两周。\n\n兼容期内两种都能用。'],
    ],
    agent: (at) => ({
      startedAt: at(40),
      finishedAt: at(39),
      model: DRAFT_MODEL,
      sessionId: '6f1c2a7e-3b9d-4c55-9a0e-2d4f8b1c7e90',
      summary: '周远通知 /v2/orders 分页参数改名为 cursor，旧参数保留两周；苏禾询问移动端排期。',
      draft: '收到。移动端计划在下周三前完成 cursor 参数的切换，兼容期内会先灰度验证。',
    }),
  },
  {
    status: 'replied',
    space: 0,
    title: '周会纪要',
    minutesAgo: 180,
    reasons: ['mention'],
    messages: [[PEOPLE.suhe, '@你 周会纪要发群里了，有补充直接回复。']],
    reply: { text: '看过了，没有补充，谢谢整理！', mention: true },
  },
  {
    status: 'dismissed',
    space: 1,
    title: '构建失败提醒',
    minutesAgo: 60 * 26,
    reasons: ['keyword:构建失败'],
    messages: [[PEOPLE.bot, 'main 分支构建失败：lint 检查未通过。', [], 'CI 助手']],
  },
  {
    status: 'failed',
    space: 1,
    title: '数据看板权限',
    minutesAgo: 60 * 5,
    reasons: ['mention'],
    messages: [
      [PEOPLE.linxi, '@你 能给运营同学开一下数据看板的只读权限吗？'],
      [PEOPLE.linxi, '名单在附件里。', ['运营名单.xlsx']],
    ],
    agent: (at, logPath) => ({
      startedAt: at(60 * 5 - 2),
      finishedAt: at(60 * 5 - 3),
      model: DRAFT_MODEL,
      error: 'Agent 拟稿失败：Claude Code 返回了空结果',
      logPath,
    }),
  },
  {
    status: 'new',
    space: 0,
    title: '合同归档',
    minutesAgo: 60 * 24 * 3,
    reasons: ['mention'],
    messages: [[PEOPLE.suhe, '   ', ['合同扫描件.pdf', '补充协议.jpg']]],
  },
];

function seedItem(index, webAppUrl) {
  const template = TEMPLATES[index % TEMPLATES.length];
  const round = Math.floor(index / TEMPLATES.length);
  const id = `demo-${String(index + 1).padStart(3, '0')}`;
  const space = SPACES[template.space];
  const minutesAgo = template.minutesAgo + round * 60 * 24 * 7;
  const at = (minutesBefore) => isoMinutesAgo(minutesAgo - (template.minutesAgo - minutesBefore));
  const firstNumber = 100 + index * 10;
  const messages = template.messages.map(([person, text, fileNames = [], viaAgent], offset) => {
    const message = {
      number: firstNumber + offset,
      senderId: person.senderId,
      senderName: person.senderName,
      text,
      fileNames,
      createdAt: isoMinutesAgo(minutesAgo - offset),
    };
    if (viaAgent) message.viaAgent = viaAgent;
    return message;
  });
  const lastNumber = firstNumber + messages.length - 1;
  const conversationId = `conv_${String(index + 1).padStart(3, '0')}`;
  const item = {
    schemaVersion: 1,
    id,
    createdAt: isoMinutesAgo(minutesAgo),
    updatedAt: isoMinutesAgo(Math.max(0, minutesAgo - messages.length)),
    status: template.status,
    spaceId: space.id,
    spaceName: space.name,
    conversationId,
    conversationTitle: round === 0 ? template.title : `${template.title}（${round + 1}）`,
    conversationUrl: conversationUrl(webAppUrl, space.id, conversationId),
    firstNumber,
    lastNumber,
    matchedReasons: template.reasons,
    messages,
  };
  if (template.agent) {
    const logPath = path.join(logDir(), `agent-${id}.log`);
    item.agent = template.agent(at, logPath);
    if (item.agent.logPath) {
      fs.mkdirSync(logDir(), { recursive: true });
      fs.writeFileSync(logPath, `${item.agent.startedAt} agent started\n${item.agent.finishedAt} ${item.agent.error}\n`);
    }
  }
  if (template.reply) {
    item.reply = {
      sentAt: at(template.minutesAgo - 5),
      messageNumber: lastNumber + 1,
      text: template.reply.text,
      mentionedUserIds: template.reply.mention ? senderIdsOf(item) : [],
    };
  }
  return item;
}

function cmdSeed(args) {
  const { options } = parseOptions(args, { valueOptions: ['--config', '--count', '--pid'] });
  const configPath = options['--config'] || defaultConfigPath();
  const count = options['--count'] !== undefined ? parseCount(options['--count'], '--count', { min: 1, max: 100000 }) : TEMPLATES.length;
  // The daemon's pid: by default the process that ran seed (a terminal's shell, a test
  // runner), which lives as long as the session that wants to see a running daemon.
  // --pid 0 or a finished process's pid shows the companion's offline states.
  const pid = options['--pid'] !== undefined ? parseCount(options['--pid'], '--pid', { min: 0, max: 2147483647 }) : process.ppid;

  // A user's real configuration is never overwritten; only a missing one is created.
  let wroteConfig = false;
  if (!fs.existsSync(configPath)) {
    writeJsonAtomic(configPath, { webAppUrl: DEFAULT_WEB_APP_URL, spaces: SPACES });
    wroteConfig = true;
  }
  const { webAppUrl } = readConfigLite(configPath);

  fs.mkdirSync(itemsDir(), { recursive: true });
  for (let index = 0; index < count; index += 1) {
    const item = seedItem(index, webAppUrl);
    writeJsonAtomic(itemFilePath(item.id), item);
  }

  const now = nowIso();
  writeJsonAtomic(statusPath(), {
    pid,
    startedAt: isoMinutesAgo(60 * 6),
    updatedAt: now,
    connectedSpaces: statusSpacesFromConfig(SPACES, now),
    notificationsSent: count,
    lastNotificationAt: isoMinutesAgo(3),
    notifierAuthStatus: 'authorized',
  });
  log(`seed ${count} items, daemon pid ${pid}`);
  log('SSE spc_lark connected');
  log('SSE spc_wren disconnected: SSE 连接中断，正在重连');
  return `已生成 ${count} 条示例条目（${itemsDir()}）${wroteConfig ? `，并写入配置 ${configPath}` : ''}`;
}

// ---------------------------------------------------------------------------------
// Entry

const USAGE = [
  '用法：cli.js <命令> [选项]',
  '  inbox dispatch ID --config C [--note N]',
  '  inbox reply ID --yes --text T --config C [--no-mention]',
  '  inbox dismiss ID',
  '  test-notify --config C',
  '  restart',
  '  agent-settings show --config C',
  '  agent-settings save --config C   (标准输入：DraftSettingsUpdate JSON)',
  '  seed [--config C] [--count N] [--pid P]',
  '  run [--companion PATH] [--interval-ms N] [--first-after-ms N] [--max-mentions N]',
  '      [--answer-timeout-ms N] [--verbose]   (在临时目录里扮演守护进程，Ctrl+C 结束)',
].join('\n');

function run(argv) {
  const [command, sub, ...rest] = argv;
  switch (command) {
    case 'inbox':
      if (sub === 'dispatch') return cmdDispatch(rest);
      if (sub === 'reply') return cmdReply(rest);
      if (sub === 'dismiss') return cmdDismiss(rest);
      throw usageError(`未知命令：inbox ${sub === undefined ? '' : sub}`.trim());
    case 'agent-settings':
      if (sub === 'show') return cmdAgentSettingsShow(rest);
      if (sub === 'save') return cmdAgentSettingsSave(rest, readStdin());
      throw usageError(`未知命令：agent-settings ${sub === undefined ? '' : sub}`.trim());
    case 'test-notify':
      return cmdTestNotify(argv.slice(1));
    case 'restart':
      return cmdRestart(argv.slice(1));
    case 'seed':
      return cmdSeed(argv.slice(1));
    case '--help':
    case 'help':
      return USAGE;
    case undefined:
      throw usageError('缺少命令，运行 cli.js --help 查看用法');
    default:
      throw usageError(`未知命令：${command}`);
  }
}

function oneLine(text) {
  return String(text).replace(/\s*[\r\n]+\s*/g, ' ').trim();
}

// What `run` borrows from the one-shot commands, so the daemon it plays writes exactly
// what they write.
const RUN_HELPERS = {
  cliPath: __filename,
  parseOptions,
  parseCount,
  usageError,
  seed: cmdSeed,
  writeFileAtomic,
  writeJsonAtomic,
  readJsonObject,
  itemsDir,
  itemFilePath,
  newMentionItem,
  readConfigLite,
  bumpNotificationCount,
  log,
  PEOPLE,
  SPACES,
};

async function main() {
  const argv = process.argv.slice(2);
  if (argv[0] === '__draft') {
    await cmdDraft(argv.slice(1));
    return;
  }
  if (argv[0] === 'run') {
    try {
      const code = await require('./run.js').runDaemon(argv.slice(1), RUN_HELPERS);
      process.exit(code);
    } catch (error) {
      const exitCode = error instanceof CliError ? error.exitCode : 1;
      process.stderr.write(`${oneLine(error instanceof CliError ? error.message : `内部错误：${error && error.message}`)}\n`);
      process.exit(exitCode);
    }
  }
  try {
    const message = run(argv);
    process.stdout.write(`${message}\n`);
    process.exitCode = 0;
  } catch (error) {
    const exitCode = error instanceof CliError ? error.exitCode : 1;
    const message = error instanceof CliError ? error.message : `内部错误：${error && error.message}`;
    process.stderr.write(`${oneLine(message)}\n`);
    process.exitCode = exitCode;
  }
}

main();
