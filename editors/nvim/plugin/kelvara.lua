-- Kelvara: mIRC scripts in Neovim, coloured and mapped by kelvara-lsp.
if vim.g.loaded_kelvara then
  return
end
vim.g.loaded_kelvara = true

-- Neovim 0.8 and later detect by this table first (it wins over their own
-- names for these extensions); 0.7 takes ftdetect/mirc.vim.
if vim.filetype and vim.filetype.add then
  vim.filetype.add({ extension = { mrc = 'mirc', MRC = 'mirc', als = 'mirc', ALS = 'mirc' } })
end

local group = vim.api.nvim_create_augroup('kelvara', { clear = true })
vim.api.nvim_create_autocmd('FileType', {
  group = group,
  pattern = 'mirc',
  callback = function(args)
    require('kelvara').attach(args.buf)
  end,
})
vim.api.nvim_create_autocmd('ColorScheme', {
  group = group,
  callback = function()
    require('kelvara.colours').apply()
  end,
})
vim.api.nvim_create_autocmd('OptionSet', {
  group = group,
  pattern = 'background',
  callback = function()
    require('kelvara.colours').apply()
  end,
})
