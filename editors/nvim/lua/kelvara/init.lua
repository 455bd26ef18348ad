-- Starts kelvara-lsp for each mIRC script buffer: colours (painted here on
-- Neovim before 0.9), symbols, go to definition, folding ranges and
-- warnings come from the server.
local M = {}

M.config = {
  -- The server's command; kelvara-lsp from PATH unless set.
  cmd = { 'kelvara-lsp' },
  -- Options given to the server when it starts: { diagnostics = false }
  -- turns its warnings off.
  init_options = {},
  -- Paint the server's semantic tokens where Neovim does not (before 0.9).
  paint = vim.fn.has('nvim-0.9') == 0,
}

-- Changes the settings: require('kelvara').setup({ cmd = { '/path/to/kelvara-lsp' } }).
-- Buffers opened afterwards use them.
function M.setup(opts)
  M.config = vim.tbl_deep_extend('force', M.config, opts or {})
end

local colours_applied = false
local warned = false
-- On 0.7, one client per folder, reused by the scripts opened in it.
local clients = {}

local function root_of(buf)
  local name = vim.api.nvim_buf_get_name(buf)
  if name == '' then
    return vim.fn.getcwd()
  end
  return vim.fn.fnamemodify(name, ':p:h')
end

local function on_attach(client, buf)
  if M.config.paint then
    require('kelvara.tokens').attach(client, buf)
  end
end

-- Attaches the server to `buf` (the plugin's FileType autocommand calls it).
function M.attach(buf)
  if not colours_applied then
    require('kelvara.colours').apply()
    colours_applied = true
  end
  local cmd = M.config.cmd
  if type(cmd) == 'string' then
    cmd = { cmd }
  end
  if vim.fn.executable(cmd[1]) == 0 then
    if not warned then
      warned = true
      vim.notify(
        ("kelvara: the language server '%s' was not found; install kelvara-lsp or give its path with "
          .. "require('kelvara').setup({ cmd = { 'PATH' } })"):format(cmd[1]),
        vim.log.levels.WARN
      )
    end
    return
  end
  local root = root_of(buf)
  local config = {
    name = 'kelvara',
    cmd = cmd,
    root_dir = root,
    init_options = M.config.init_options,
    on_attach = on_attach,
  }
  if vim.lsp.start then
    vim.lsp.start(config, { bufnr = buf })
    return
  end
  local id = clients[root]
  local client = id and vim.lsp.get_client_by_id(id)
  if not client or client.is_stopped() then
    id = vim.lsp.start_client(config)
    clients[root] = id
  end
  if id then
    vim.lsp.buf_attach_client(buf, id)
  end
end

return M
