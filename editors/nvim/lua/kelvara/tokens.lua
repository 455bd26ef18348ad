-- Semantic tokens painted by the plugin, for Neovim before 0.9 (which has
-- no client for them): the whole document's tokens are asked for when a
-- buffer is attached and again a moment after each change, and each token
-- becomes a highlight in the category's group.
local colours = require('kelvara.colours')

local M = {}

M.namespace = vim.api.nvim_create_namespace('kelvara_tokens')
-- Quiet time after a change before the tokens are asked for again.
M.debounce_ms = 200

-- Per buffer: { client_id, timer, request_id }.
local painted = {}

-- Byte column in `line` of a position counted in the client's units.
local function byte_column(line, units, encoding)
  if encoding == 'utf-8' then
    return math.min(units, #line)
  end
  local ok, col = pcall(vim.str_byteindex, line, units, encoding == 'utf-16')
  return ok and col or #line
end

local function paint(buf, client, data)
  local provider = client.server_capabilities.semanticTokensProvider or {}
  local legend = provider.legend and provider.legend.tokenTypes or {}
  local group_of = colours.group_of_token()
  local encoding = client.offset_encoding or 'utf-16'
  local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  vim.api.nvim_buf_clear_namespace(buf, M.namespace, 0, -1)
  local row, start = 0, 0
  for k = 1, #data - 4, 5 do
    if data[k] > 0 then
      row = row + data[k]
      start = data[k + 1]
    else
      start = start + data[k + 1]
    end
    local group = group_of[legend[data[k + 3] + 1]]
    local line = lines[row + 1]
    if group and line then
      local from = byte_column(line, start, encoding)
      local to = byte_column(line, start + data[k + 2], encoding)
      if to > from then
        vim.api.nvim_buf_set_extmark(buf, M.namespace, row, from, { end_col = to, hl_group = group })
      end
    end
  end
end

local function request(buf)
  local state = painted[buf]
  if not state or not vim.api.nvim_buf_is_valid(buf) then
    return
  end
  local client = vim.lsp.get_client_by_id(state.client_id)
  if not client or client.is_stopped() then
    return
  end
  if state.request_id then
    client.cancel_request(state.request_id)
    state.request_id = nil
  end
  local tick = vim.api.nvim_buf_get_changedtick(buf)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) } }
  local ok, id = client.request('textDocument/semanticTokens/full', params, function(err, result)
    if painted[buf] ~= state then
      return
    end
    state.request_id = nil
    -- An answer for an older text is left: the change asked anew.
    if err or not result or not vim.api.nvim_buf_is_valid(buf) or vim.api.nvim_buf_get_changedtick(buf) ~= tick then
      return
    end
    paint(buf, client, result.data or {})
  end, buf)
  if ok then
    state.request_id = id
  end
end

local function detach(buf)
  local state = painted[buf]
  if not state then
    return
  end
  painted[buf] = nil
  state.timer:stop()
  state.timer:close()
end

-- Paints `buf` with the tokens of `client` from now on.
function M.attach(client, buf)
  if painted[buf] then
    return
  end
  local state = { client_id = client.id, timer = vim.loop.new_timer() }
  painted[buf] = state
  local later = vim.schedule_wrap(function()
    request(buf)
  end)
  vim.api.nvim_buf_attach(buf, false, {
    on_lines = function()
      if painted[buf] ~= state then
        return true -- detaches
      end
      state.timer:stop()
      state.timer:start(M.debounce_ms, 0, later)
    end,
    on_reload = function()
      later()
    end,
    on_detach = function()
      vim.schedule(function()
        if painted[buf] == state then
          detach(buf)
        end
      end)
    end,
  })
  request(buf)
end

-- Stops painting `buf` and takes its highlights away.
function M.detach(buf)
  detach(buf)
  if vim.api.nvim_buf_is_valid(buf) then
    vim.api.nvim_buf_clear_namespace(buf, M.namespace, 0, -1)
  end
end

return M
