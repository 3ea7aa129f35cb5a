'use strict';
// What the extension decides about the server, kept apart from the editor
// API so that it runs under plain node in the tests: where the executable
// is, and whether a server that stopped gets restarted.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SETTING = 'vesk.server.path';

function describeProblem(given, problem, file = given) {
  const shown = file === given ? `'${given}'` : `'${given}' (${file})`;
  return `Vesk: the language server ${shown} ${problem}. Install vesk-lsp (see docs/editors.md) or set ` +
    `"${SETTING}" to the full path of the executable.`;
}

// Why `file` cannot be run, or null when it can.
function problemWith(file, platform) {
  let stat;
  try {
    stat = fs.statSync(file);
  } catch {
    return 'does not exist';
  }
  if (stat.isDirectory()) return 'is a directory, not an executable';
  if (!stat.isFile()) return 'is not a regular file';
  if (platform !== 'win32') {
    try {
      fs.accessSync(file, fs.constants.X_OK);
    } catch {
      return 'is not executable (chmod +x it)';
    }
  }
  return null;
}

function searchPath(name, env, platform) {
  const separator = platform === 'win32' ? ';' : ':';
  const extensions = platform === 'win32' && !path.extname(name)
    ? (env.PATHEXT || '.EXE;.CMD;.BAT').split(';').filter(Boolean)
    : [''];
  for (const dir of (env.PATH || env.Path || '').split(separator).filter(Boolean)) {
    for (const extension of extensions) {
      const candidate = path.join(dir, name + extension);
      if (problemWith(candidate, platform) === null) return candidate;
    }
  }
  return null;
}

// The executable named by the setting: a bare name is looked up on PATH, a
// path starting with ~ is under the home directory, a relative path is
// taken from the first workspace folder. Returns { command } or { error }
// with the one message the user sees; the server is not started then.
function resolveServerPath(setting, { workspaceFolder, env = process.env, platform = process.platform, home = os.homedir() } = {}) {
  const given = typeof setting === 'string' && setting.trim() !== '' ? setting.trim() : 'vesk-lsp';
  const hasSeparator = given.includes('/') || (platform === 'win32' && given.includes('\\'));
  if (!hasSeparator) {
    const found = searchPath(given, env, platform);
    return found ? { command: found } : { error: describeProblem(given, 'was not found on PATH') };
  }
  let file = given;
  if (file === '~' || file.startsWith('~/')) file = path.join(home, file.slice(1));
  if (!path.isAbsolute(file)) {
    if (!workspaceFolder) return { error: describeProblem(given, 'is a relative path and no folder is open') };
    file = path.resolve(workspaceFolder, file);
  }
  const problem = problemWith(file, platform);
  return problem ? { error: describeProblem(given, problem, file) } : { command: file };
}

// Restarts after a crash, but no more than `maxRestarts` within `windowMs`:
// a server that dies at start-up would otherwise be started for ever.
class RestartPolicy {
  constructor({ maxRestarts = 4, windowMs = 3 * 60 * 1000 } = {}) {
    this.maxRestarts = maxRestarts;
    this.windowMs = windowMs;
    this.crashes = [];
  }

  // The server stopped without being asked to at time `now` (ms). Returns
  // { restart, message }: the message says what happens, to show the user.
  onCrash(now) {
    this.crashes = this.crashes.filter((at) => now - at < this.windowMs);
    this.crashes.push(now);
    const count = this.crashes.length;
    const minutes = Math.round(this.windowMs / 60000);
    if (count > this.maxRestarts) {
      return {
        restart: false,
        message: `Vesk: the language server stopped ${count} times in ${minutes} minutes and will not be restarted. ` +
          'See the "Vesk" output for its last messages, then run "Vesk: Restart Language Server".',
      };
    }
    return {
      restart: true,
      message: `Vesk: the language server stopped unexpectedly; restarting it (${count} of ${this.maxRestarts} ` +
        `restarts in ${minutes} minutes).`,
    };
  }

  // A restart the user asked for starts the count again.
  reset() {
    this.crashes = [];
  }
}

// The client library's ErrorHandler over a RestartPolicy. `actions` holds the
// library's CloseAction and ErrorAction enums, `notify(message)` shows a
// restart to the user; the final stop's message is shown by the library.
function createErrorHandler(policy, actions, notify, now = () => Date.now()) {
  return {
    error: () => ({ action: actions.ErrorAction.Continue }),
    closed: () => {
      const decision = policy.onCrash(now());
      if (decision.restart) {
        notify(decision.message);
        return { action: actions.CloseAction.Restart, handled: true };
      }
      return { action: actions.CloseAction.DoNotRestart, message: decision.message };
    },
  };
}

module.exports = { SETTING, resolveServerPath, RestartPolicy, createErrorHandler };
