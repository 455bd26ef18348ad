// Starts kelvara-lsp for mIRC scripts: the server bundled for this
// platform, or the one the setting kelvara.server.path names, or
// kelvara-lsp on PATH.
'use strict';
const fs = require('fs');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function serverCommand(context) {
  const configured = vscode.workspace.getConfiguration('kelvara').get('server.path');
  if (configured) return configured;
  const exe = process.platform === 'win32' ? 'kelvara-lsp.exe' : 'kelvara-lsp';
  const bundled = context.asAbsolutePath(path.join('server', `${process.platform}-${process.arch}`, exe));
  return fs.existsSync(bundled) ? bundled : exe;
}

async function activate(context) {
  const command = serverCommand(context);
  client = new LanguageClient(
    'kelvara',
    'Kelvara',
    { command, args: [] },
    {
      documentSelector: [{ language: 'mirc' }],
      initializationOptions: { diagnostics: vscode.workspace.getConfiguration('kelvara').get('diagnostics') },
    },
  );
  try {
    await client.start();
  } catch (e) {
    vscode.window.showErrorMessage(
      `Kelvara: the language server ${command} did not start (${e.message}); set kelvara.server.path to kelvara-lsp.`,
    );
  }
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
