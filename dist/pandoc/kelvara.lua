-- A pandoc filter that colours code blocks of class "mrc" with
-- kelvara-render in HTML output:
--   pandoc --lua-filter kelvara.lua page.md -o page.html
-- The renderer is the one on PATH. An empty block stays an empty block;
-- other output kinds and other blocks are left as they are.

local function is_html(format)
  return format:match("html") ~= nil or format:match("epub") ~= nil
end

function CodeBlock(block)
  if not block.classes:includes("mrc") or not is_html(FORMAT) then
    return nil
  end
  if block.text == "" then
    return nil
  end
  local html = pandoc.pipe("kelvara-render", {"--format", "html", "--fragment", "-"}, block.text)
  return pandoc.RawBlock("html", html)
end
