'use strict';
// The Vesk extension: the grammar and language configuration are declared
// in package.json; this starts vesk-lsp over stdio for .vesk files and
// restarts it when it crashes, up to a limit.
const vscode = require('vscode');
const { LanguageClient, TransportKind, CloseAction, ErrorAction } = require('vscode-languageclient/node');

const { SETTING, resolveServerPath, RestartPolicy, createErrorHandler } = require('./lib/server');

let client;
let output;
const policy = new RestartPolicy();

function firstWorkspaceFolder() {
  const folders = vscode.workspace.workspaceFolders;
  return folders && folders.length > 0 ? folders[0].uri.fsPath : undefined;
}

async function showSetupError(message) {
  const choice = await vscode.window.showErrorMessage(message, 'Open Settings');
  if (choice === 'Open Settings') await vscode.commands.executeCommand('workbench.action.openSettings', SETTING);
}

async function startClient() {
  const config = vscode.workspace.getConfiguration('vesk');
  const resolved = resolveServerPath(config.get('server.path'), { workspaceFolder: firstWorkspaceFolder() });
  if (resolved.error) {
    // One message and no server: restarting cannot fix a path.
    output.appendLine(resolved.error);
    showSetupError(resolved.error);
    return;
  }
  const env = { ...process.env };
  if (config.get('server.trace')) env.VESK_LSP_TRACE = '1';
  const serverOptions = { command: resolved.command, transport: TransportKind.stdio, options: { env } };
  const clientOptions = {
    documentSelector: [{ scheme: 'file', language: 'vesk' }, { scheme: 'untitled', language: 'vesk' }],
    synchronize: { fileEvents: vscode.workspace.createFileSystemWatcher('**/{*.vesk,.veskignore}') },
    outputChannel: output,
    errorHandler: createErrorHandler(policy, { CloseAction, ErrorAction }, (message) => {
      output.appendLine(message);
      vscode.window.showWarningMessage(message);
    }),
  };
  client = new LanguageClient('vesk', 'Vesk', serverOptions, clientOptions);
  try {
    await client.start();
  } catch (error) {
    // The file exists but cannot be run (wrong architecture, not a program).
    const message = `Vesk: the language server '${resolved.command}' could not be started: ${error && error.message ? error.message : error}`;
    output.appendLine(message);
    showSetupError(message);
    const failed = client;
    client = undefined;
    await failed.dispose().catch(() => {});
  }
}

async function stopClient() {
  if (!client) return;
  const stopping = client;
  client = undefined;
  await stopping.stop().catch(() => {});
}

async function restartClient() {
  policy.reset();
  await stopClient();
  await startClient();
}

async function activate(context) {
  output = vscode.window.createOutputChannel('Vesk');
  context.subscriptions.push(
    output,
    vscode.commands.registerCommand('vesk.server.restart', restartClient),
    vscode.workspace.onDidChangeConfiguration((event) =>
      event.affectsConfiguration('vesk.server') ? restartClient() : undefined),
  );
  await startClient();
}

function deactivate() {
  return stopClient();
}

module.exports = { activate, deactivate };
