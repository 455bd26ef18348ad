-- The highlight groups of the colour categories (KelvaraIdent, KelvaraVar,
-- ...), with the engine's colours on a light background and the dark
-- theme's on a dark one. A colour scheme or the user may define a group
-- first; a group the plugin defined itself follows 'background'.
local palette = require('kelvara.palette')

local M = {}

-- The definition each group was last given here, by group name.
local given = {}

local function definition(look)
  return {
    fg = look.fg,
    ctermfg = look.cterm,
    bold = look.bold,
    italic = look.italic,
    underline = look.underline,
    strikethrough = look.strikethrough,
    cterm = { bold = look.bold, italic = look.italic, underline = look.underline, strikethrough = look.strikethrough },
  }
end

-- True when the group holds what the plugin gave it (or nothing): then it
-- may be given another look.
local function ours(name)
  local ok, now = pcall(vim.api.nvim_get_hl_by_name, name, true)
  if not ok or next(now) == nil then
    return true
  end
  local last = given[name]
  return last ~= nil and now.foreground == tonumber(last.fg:sub(2), 16) and not now.link
end

-- The look of each category for the current 'background'.
function M.apply()
  local dark = vim.o.background == 'dark'
  -- 0.9 and later colour semantic tokens with @lsp.type.TYPE.FILETYPE.
  local links = vim.fn.has('nvim-0.9') == 1
  for _, c in ipairs(palette) do
    local look = dark and c.dark or c.light
    if ours(c.group) then
      vim.api.nvim_set_hl(0, c.group, definition(look))
      given[c.group] = look
    end
    if links then
      vim.api.nvim_set_hl(0, '@lsp.type.' .. c.token .. '.mirc', { link = c.group, default = true })
    end
  end
end

-- The group of each token type of the server's legend.
function M.group_of_token()
  local t = {}
  for _, c in ipairs(palette) do
    t[c.token] = c.group
  end
  return t
end

return M
