-- The plugin as a user has it: greet.mrc opened from the command line, the
-- plugin found in a package folder. Checks the filetype, the server
-- started once per folder, the highlight groups at known positions, their
-- colours on a light and a dark background, and the colours following
-- edits. It runs once Neovim has started (option changes during the start
-- run no OptionSet autocommands). The failures go to KELVARA_FAILURES; the
-- exit code tells.
local failures = {}
local function check(ok, what)
  if not ok then
    table.insert(failures, what)
  end
  return ok
end

local function main()
  local buf = vim.api.nvim_get_current_buf()
  check(vim.bo[buf].filetype == 'mirc', 'greet.mrc has the filetype mirc')
  check(vim.wait(10000, function()
    return #vim.lsp.buf_get_clients(buf) == 1
  end), 'the server is attached to greet.mrc')

  local ns = require('kelvara.tokens').namespace
  -- The group of the highlight at a byte position, and the bytes it covers.
  local function highlight_at(row, col)
    for _, m in ipairs(vim.api.nvim_buf_get_extmarks(buf, ns, { row, 0 }, { row, -1 }, { details = true })) do
      local d = m[4]
      if m[3] <= col and col < d.end_col then
        return d.hl_group, m[3], d.end_col
      end
    end
  end
  local function line(row)
    return vim.api.nvim_buf_get_lines(buf, row, row + 1, false)[1]
  end

  -- { 0-based line, the word (its first place on the line), its group }.
  local cases = {
    { 0, '; Greets whoever joins, and counts them', 'KelvaraComment' },
    { 1, 'on', 'KelvaraOn' },
    { 1, 'JOIN', 'KelvaraEventName' },
    { 1, '#help', 'KelvaraEventHead' },
    { 2, 'if', 'KelvaraKeyword' },
    { 2, '$nick', 'KelvaraIdent' },
    { 3, 'inc', 'KelvaraCommand' },
    { 3, '%joins', 'KelvaraVar' },
    { 4, '@greetings', 'KelvaraWindow' },
    -- after characters of two, three and four bytes (one and two UTF-16 units)
    { 4, '$nick', 'KelvaraIdent' },
    { 4, '%joins', 'KelvaraVar' },
    { 7, ':done', 'KelvaraLabel' },
    { 9, 'alias', 'KelvaraAlias' },
    { 9, 'count', 'KelvaraAliasName' },
    { 9, 'return', 'KelvaraKeyword' },
    { 10, 'menu', 'KelvaraMenu' },
    { 10, 'channel', 'KelvaraMenuTarget' },
    { 11, 'Count', 'KelvaraMenuLabel' },
  }
  local function check_cases(shift, when)
    for _, c in ipairs(cases) do
      local row = c[1] + shift
      local from = (line(row) or ''):find(c[2], 1, true)
      if check(from, ('line %d holds %s (%s)'):format(row + 1, c[2], when)) then
        local group, s, e = highlight_at(row, from - 1)
        check(
          group == c[3] and s == from - 1 and e == from - 1 + #c[2],
          ('%s on line %d is %s over its bytes, not %s %s-%s (%s)'):format(
            c[2], row + 1, c[3], tostring(group), tostring(s), tostring(e), when)
        )
      end
    end
  end

  check(vim.wait(10000, function()
    return highlight_at(0, 0) ~= nil
  end), 'the script is painted')
  check_cases(0, 'as opened')
  -- Text in the default colours has no highlight.
  check(highlight_at(4, line(4):find('Grüße', 1, true) - 1) == nil, 'plain text is left as it is')

  -- Colours: the engine's tables on a light background, the dark theme on a
  -- dark one; a group that the user set is left alone.
  local function fg(group)
    return vim.api.nvim_get_hl_by_name(group, true).foreground
  end
  local function ctermfg(group)
    return vim.api.nvim_get_hl_by_name(group, false).foreground
  end
  vim.cmd('set background=light')
  check(fg('KelvaraIdent') == 0x0000FC and ctermfg('KelvaraIdent') == 21, 'light: identifiers in the engine blue')
  check(fg('KelvaraKeyword') == 0x000078 and not vim.api.nvim_get_hl_by_name('KelvaraKeyword', true).bold,
    'light: keywords in navy')
  vim.cmd('highlight KelvaraVar guifg=#123456')
  vim.cmd('set background=dark')
  check(fg('KelvaraIdent') == 0x7A9CFF, 'dark: identifiers in the dark theme blue')
  check(fg('KelvaraKeyword') == 0xA0A0FF and vim.api.nvim_get_hl_by_name('KelvaraKeyword', true).bold,
    'dark: keywords light and bold')
  check(fg('KelvaraVar') == 0x123456, "the user's own colour stays")

  -- Edits: a line put first moves every highlight down one; a new line is
  -- painted.
  vim.api.nvim_buf_set_lines(buf, 0, 0, false, { 'alias first { set %n 1 }' })
  vim.api.nvim_buf_set_lines(buf, -1, -1, false, { 'alias last { echo -a %late }' })
  local last = vim.api.nvim_buf_line_count(buf) - 1
  check(vim.wait(10000, function()
    return highlight_at(last, line(last):find('%late', 1, true) - 1) == 'KelvaraVar'
  end), 'the new last line is painted')
  check(highlight_at(0, 0) == 'KelvaraAlias', 'the new first line is painted')
  check_cases(1, 'after a line was put first')

  -- A second script in the folder uses the same server.
  vim.cmd('edit ' .. vim.fn.fnameescape(vim.fn.expand('%:p:h') .. '/aliases.ALS'))
  local second = vim.api.nvim_get_current_buf()
  check(vim.bo[second].filetype == 'mirc', 'aliases.ALS has the filetype mirc')
  check(vim.wait(10000, function()
    local c = vim.lsp.buf_get_clients(second)
    local first = vim.lsp.buf_get_clients(buf)
    return #c == 1 and next(c) == next(first)
  end), 'the second script shares the server')

  -- Without the server: a warning, once, and no error.
  local notes = {}
  vim.notify = function(msg, level)
    table.insert(notes, { msg, level })
  end
  require('kelvara').setup({ cmd = { 'kelvara-lsp-not-installed' } })
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('KELVARA_ELSEWHERE') .. '/a.mrc'))
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('KELVARA_ELSEWHERE') .. '/b.mrc'))
  check(#notes == 1 and notes[1][1]:find('kelvara-lsp-not-installed', 1, true) and notes[1][2] == vim.log.levels.WARN,
    'a missing server is said once')
end

vim.schedule(function()
  local ok, err = pcall(main)
  check(ok, tostring(err))
  for _, c in ipairs(vim.lsp.get_active_clients()) do
    c.stop()
  end
  if #failures > 0 then
    vim.fn.writefile(failures, os.getenv('KELVARA_FAILURES'))
    vim.cmd('cquit 1')
  end
  vim.cmd('qall!')
end)
