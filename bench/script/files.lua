-- FileUtils.read of an 18 MB UTF-8 text file against io.open():read("a") of the same file.
local Bench = require "Bench"

function Main()
  local path = Engine.Application.persistentDataPath .. "/text.txt"
  local line = "local 名前 = 'テキスト' -- a line of script text, mostly ASCII\n"
  local parts = {}
  for i = 1, math.ceil(18e6 / #line) do parts[i] = line end
  local f = assert(io.open(path, "wb"))
  f:write(table.concat(parts))
  f:close()
  Bench.compare{names = {"FileUtilsRead", "IoRead"}, reps = 9,
    system = function() assert(#FileUtils.read(path) > 0) end,
    reference = function()
      local h = assert(io.open(path, "rb"))
      assert(#h:read("*a") > 0)
      h:close()
    end}
  Engine.Application.Quit()
end
