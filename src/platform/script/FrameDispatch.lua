-- The calls of one per-frame moment (onUpdate, onLateUpdate, onFixedUpdate) for a run of script
-- components, made by one Lua loop so that the JIT compiles it with the callbacks: C enters once a
-- run, not once a component (FrameDispatch.cpp keeps the tables and the slot and state arrays).
-- The loop gives back control, with where to go on from, when the host must see to something: a
-- call failed, a callback the loop does not make, or a change of the callbacks, the bound tables
-- or the frame's work (the epoch words move).
local ffi, runAt, epochAt, releasesAt, nowAt, recordAt = ...
local cast, xpcall, band = ffi.cast, xpcall, bit.band
-- The run C asks for, set before each entry and emptied after it: the loop takes no addresses from
-- its arguments, so a script that reaches it (debug.getinfo) can only make it run what C set.
local RUN = ffi.typeof("const struct { const uint32_t *slots; const uint8_t *states; uint32_t from, count; } *")
local run = cast(RUN, runAt)
local WORD = ffi.typeof("const volatile uint32_t *")
local epoch, releases = cast(WORD, epochAt), cast(WORD, releasesAt)
local now = cast("uint64_t (*)(void)", nowAt)
local record = cast("void (*)(uint32_t, uint64_t, uint64_t, uint32_t)", recordAt)

local CHANGED, FAILED, ONE_BY_ONE = 1, 2, 3
-- A slot's state byte: called by the frame now, and per moment whether its callback takes a self.
local CALLED = 1

-- tables: the bound table by slot, shared by the moments. fns: the moment's function by slot (false
-- for a callback that C calls itself); selves: the self of a callback in the self form, whose
-- state bit is withSelf; names: the profile's event name of the slot's callback.
return function(tables)
  return function(fns, selves, names, withSelf)
    -- In a profile, consecutive calls under one name make one event, so that the counter is read
    -- only where the name changes.
    local name, began, calls
    local function close()
      if name then record(name, began, now(), calls) end
      name = nil
    end
    return function(handler, traced)
      local slots, states, count = run.slots, run.states, run.count
      local seen, released = epoch[0], releases[0]
      for k = run.from, count - 1 do
        local slot = slots[k]
        local state = states[slot]
        if band(state, CALLED) ~= 0 then
          local f = fns[slot]
          if not f then
            close()
            return k, ONE_BY_ONE
          end
          if traced then
            local n = names[slot]
            if n ~= name then
              local t = now()
              if name then record(name, began, t, calls) end
              name, began, calls = n, t, 0
            end
            calls = calls + 1
          end
          local plain, ok, err = band(state, withSelf) == 0
          if plain then ok, err = xpcall(f, handler, tables[slot])
          else ok, err = xpcall(f, handler, selves[slot], tables[slot]) end
          if not ok then
            close()
            return k + 1, FAILED, err
          end
          if epoch[0] ~= seen or releases[0] ~= released then
            close()
            return k + 1, CHANGED
          end
        end
      end
      close()
      return count
    end
  end
end
