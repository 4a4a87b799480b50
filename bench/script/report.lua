-- Engine.Report.Request without --report, 100,000 calls from Lua, against as many reads of a host
-- field through the binder (Engine.Screen.width): without a channel a report costs a host call and
-- its argument checks, nothing more.
local Bench = require "Bench"

local N = 100000

function Main()
  local report, screen = Engine.Report, Engine.Screen
  Bench.compare{names = {"RequestWithoutChannel", "HostFieldRead"}, reps = 9,
    system = function()
      for i = 1, N do report.Request("echo", i * 0.5, true) end
    end,
    reference = function()
      local sum = 0
      for _ = 1, N do sum = sum + screen.width end
      return sum
    end}
  Engine.Application.Quit()
end
