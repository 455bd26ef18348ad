-- A pandoc filter that colours code blocks of class "mrc" with
-- kelvara-render in HTML and LaTeX output (and so PDF):
--   pandoc --lua-filter kelvara.lua page.md -o page.html
--   pandoc --lua-filter kelvara.lua page.md -o page.pdf
-- The renderer is the one on PATH. In HTML the block's identifier, classes
-- and other attributes go onto the <pre>; with the class numberLines (or
-- number-lines) its lines are numbered, from startFrom when it is given,
-- and each line's anchor is named after the block (IDENTIFIER-L12, or
-- mrcN-L12 for the N-th block without one, or with one that is not ASCII
-- letters, digits, - and _). In LaTeX the preamble gets the environment's
-- definitions once. An empty block stays an empty block;
-- other output kinds (docx, odt, ...) and other blocks are left as they are.

local function is_html(format)
  return format:match("html") ~= nil or format:match("epub") ~= nil
end

local function is_latex(format)
  return format == "latex" or format == "beamer"
end

local latex_used = false
local unnamed_blocks = 0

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

-- Whether the renderer takes NAME- as its prefix of class names and
-- anchors: ASCII letters, digits, - and _, with neither a digit nor - and
-- a digit first.
local function is_prefix(name)
  return name:match("^[A-Za-z0-9_%-]+$") ~= nil and name:match("^%-?%d") == nil
end

local function first_line_number(block)
  local from = block.attributes["startFrom"] or block.attributes["start-from"]
  return math.max(0, math.tointeger(tonumber(from or "1")) or 1)
end

function CodeBlock(block)
  local html, latex = is_html(FORMAT), is_latex(FORMAT)
  if not block.classes:includes("mrc") or not (html or latex) then
    return nil
  end
  if block.text == "" then
    return nil
  end
  local args = {"--no-config", "--format", html and "html" or "latex", "--fragment"}
  if block.classes:includes("numberLines") or block.classes:includes("number-lines") then
    args[#args + 1] = "--line-numbers"
    args[#args + 1] = "--line-start=" .. first_line_number(block)
    if html then
      -- The renderer takes as a prefix only what needs no escaping in
      -- the page: any other identifier (from an HTML source, say) names
      -- its block's anchors as a block without one.
      local name = block.identifier
      if not is_prefix(name) then
        unnamed_blocks = unnamed_blocks + 1
        name = "mrc" .. unnamed_blocks
      end
      args[#args + 1] = "--css-prefix=" .. name .. "-"
    end
  end
  args[#args + 1] = "-"
  local text = pandoc.pipe("kelvara-render", args, block.text)
  if latex then
    latex_used = true
    return pandoc.RawBlock("latex", text)
  end
  text = text:gsub("^<pre", "<pre" .. html_attributes(block):gsub("%%", "%%%%"), 1)
  return pandoc.RawBlock("html", text)
end

-- The LaTeX environment's definitions in the preamble, once, where a block
-- was coloured (blocks are filtered before the metadata).
function Meta(meta)
  if not latex_used then
    return nil
  end
  local definitions = pandoc.pipe("kelvara-render", {"--no-config", "--print-css", "--format", "latex"}, "")
  local includes = meta["header-includes"]
  if includes == nil then
    includes = pandoc.MetaList({})
  elseif includes.t ~= "MetaList" then
    includes = pandoc.MetaList({includes})
  end
  includes[#includes + 1] = pandoc.MetaBlocks({pandoc.RawBlock("latex", definitions)})
  meta["header-includes"] = includes
  return meta
end
