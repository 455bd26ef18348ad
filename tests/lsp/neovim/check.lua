-- Neovim (headless) as an editor uses kelvara-lsp: symbols, a definition
-- and diagnostics of a script. Paths come in the environment; the exit code
-- tells the result, and the failures are written to KELVARA_FAILURES.
local lsp_bin = os.getenv('KELVARA_LSP')
local workspace = os.getenv('KELVARA_WORKSPACE')
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

vim.cmd('edit ' .. vim.fn.fnameescape(workspace .. '/main.mrc'))
local buf = vim.api.nvim_get_current_buf()
local client_id = vim.lsp.start_client({ cmd = { lsp_bin }, root_dir = workspace, name = 'kelvara' })
vim.lsp.buf_attach_client(buf, client_id)
check(vim.wait(10000, function()
  local c = vim.lsp.get_client_by_id(client_id)
  return c ~= nil and c.initialized
end), 'the server was initialized')

local function request(method, params)
  local answers = vim.lsp.buf_request_sync(buf, method, params, 10000)
  local a = answers and answers[client_id]
  if not a or a.err then return nil end
  return a.result
end
local doc = { uri = vim.uri_from_bufnr(buf) }

-- Symbols: the first definition, and the group holding the event.
local symbols = request('textDocument/documentSymbol', { textDocument = doc }) or {}
check(symbols[1] and symbols[1].name == 'greet' and symbols[1].detail == '-l', 'the alias greet is the first symbol')
local group = symbols[2] or {}
check(group.name == '#away' and group.children and group.children[1].name == 'on 1:TEXT', 'the group holds the event')

-- Definition: "GREET" on line 24 (0-based 23) leads to the alias on line 3.
local defs = request('textDocument/definition', { textDocument = doc, position = { line = 23, character = 39 } }) or {}
local def = defs[1] or defs
check(def.range and def.range.start.line == 2 and def.range.start.character == 9, 'GREET leads to alias greet')

-- Diagnostics: a brace left open, shown by Neovim's own diagnostics.
vim.api.nvim_buf_set_lines(buf, -1, -1, false, { 'alias open {' })
check(vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end), 'a warning for the open brace')
local d = vim.diagnostic.get(buf)[1] or {}
check(d.lnum == 24 and d.col == 11 and d.severity == vim.diagnostic.severity.WARN, 'the warning is on the brace')
vim.api.nvim_buf_set_lines(buf, -1, -1, false, { '}' })
check(vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end), 'the warning goes once the brace is closed')

vim.lsp.stop_client(client_id)
if #failures > 0 then
  vim.fn.writefile(failures, os.getenv('KELVARA_FAILURES'))
  vim.cmd('cquit 1')
end
vim.cmd('qall!')
