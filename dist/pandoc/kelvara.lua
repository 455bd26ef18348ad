-- A pandoc filter that colours code blocks of class "mrc" with
-- kelvara-render in HTML output:
--   pandoc --lua-filter kelvara.lua page.md -o page.html
-- The renderer is the one on PATH. The block's identifier, classes and
-- other attributes go onto the <pre>; with the class numberLines (or
-- number-lines) its lines are numbered, from startFrom when it is given.
-- An empty block stays an empty block; other output kinds (docx, LaTeX,
-- ...) and other blocks are left as they are.

local function is_html(format)
  return format:match("html") ~= nil or format:match("epub") ~= nil
end

local function escaped(text)
  return (text:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub(">", "&gt;"):gsub('"', "&quot;"))
end

-- The block's attributes as those of an HTML element: id, class, and
-- data-KEY for each other key, as pandoc's HTML writer gives them.
local function html_attributes(block)
  local parts = {}
  if block.identifier ~= "" then
    parts[#parts + 1] = ' id="' .. escaped(block.identifier) .. '"'
  end
  if #block.classes > 0 then
    parts[#parts + 1] = ' class="' .. escaped(table.concat(block.classes, " ")) .. '"'
  end
  for key, value in pairs(block.attributes) do
    parts[#parts + 1] = " data-" .. escaped(key) .. '="' .. escaped(value) .. '"'
  end
  return table.concat(parts)
end

local function first_line_number(block)
  local from = block.attributes["startFrom"] or block.attributes["start-from"]
  return math.tointeger(tonumber(from or "1")) or 1
end

-- Renumbers the renderer's line-number gutter from `first`, each number
-- right-aligned to the width of the last.
local gutter = '(user%-select:none">) *(%d+)( </span>)'
local function renumbered(html, first)
  if first == 1 then
    return html
  end
  local last = 0
  for _, n in html:gmatch(gutter) do
    last = math.max(last, tonumber(n))
  end
  local width = #tostring(last + first - 1)
  return (html:gsub(gutter, function(head, n, tail)
    return head .. string.format("%" .. width .. "d", tonumber(n) + first - 1) .. tail
  end))
end

function CodeBlock(block)
  if not block.classes:includes("mrc") or not is_html(FORMAT) then
    return nil
  end
  if block.text == "" then
    return nil
  end
  local numbered = block.classes:includes("numberLines") or block.classes:includes("number-lines")
  local args = {"--no-config", "--format", "html", "--fragment", "-"}
  if numbered then
    table.insert(args, 1, "--line-numbers")
  end
  local html = pandoc.pipe("kelvara-render", args, block.text)
  if numbered then
    html = renumbered(html, first_line_number(block))
  end
  html = html:gsub("^<pre", "<pre" .. html_attributes(block):gsub("%%", "%%%%"), 1)
  return pandoc.RawBlock("html", html)
end
