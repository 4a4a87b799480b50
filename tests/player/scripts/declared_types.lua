-- The types that the API reference gives, held against the members themselves: every function that
-- takes arguments is called once per argument position with good values before that position and a
-- value of the wrong kind at it, and must refuse it naming the documented kind; every field that can
-- be reached is read and must hold a value of its documented kind, and a bound read-write one must
-- refuse a value of the wrong kind. The reference's Markdown arrives as the module `api`.
local markdown = require('api')

-- Classes: name -> {kind = class kind text, members = {{name, kind, forms = {{args...}...}, result}}}.
local classes, order = {}, {}
local current
for line in markdown:gmatch('[^\n]+') do
  local name = line:match('^## `([^`]+)`$')
  if name then
    current = {members = {}}
    classes[name], order[#order + 1] = current, name
  elseif current and not current.kind and line ~= '' and not line:find('^|') then
    current.kind = line
  elseif current then
    -- Member, kind, arguments ("path: string, front: boolean"), result; the description follows.
    local member, kind, args, result = line:match('^| `([^`]+)` | ([^|]+) | ([^|]*) | ([^|]*) |')
    if member then
      local forms = {}
      for form in args:gmatch('`([^`]*)`') do
        local kinds = {}
        for k in (form .. ', '):gmatch('(.-), ') do kinds[#kinds + 1] = k:gsub('^[%w_.]+: ', '') end
        forms[#forms + 1] = kinds
      end
      if args:find('^%(%)') or args:find(' or %(%)') then forms[#forms + 1] = {} end
      current.members[#current.members + 1] = {name = member, kind = kind, forms = forms, result = result:match('`([^`]*)`')}
    end
  end
end

local function lookup(path)
  local t = _G
  for part in path:gmatch('[^.]+') do t = t[part] end
  return t
end

local scene  -- made in Main, once the scene runs

-- A good value of a kind, or nil, false when the test has none.
local function sample(kind)
  if kind:find(' or nil$') then return nil, true end
  local values = {
    string = 'sample', number = 0, int64 = 0, uint64 = 0, boolean = false, table = {}, any = 0,
    ['Std.ByteArray'] = Std.ByteArray.New(1), ['Std.MemoryStream'] = Std.MemoryStream.New(),
    ['Engine.Vector2'] = Engine.Vector2.New(), ['Engine.Vector3'] = Engine.Vector3.New(),
    ['Engine.Color'] = Engine.Color.New(), ['Engine.SceneObject'] = scene, ['component class'] = Engine.UI.Text,
  }
  if values[kind] ~= nil then return values[kind], true end
  if kind:find('^function ') then return function() end, true end
  if kind:find('^table of ') then return {}, true end
  return nil, false
end

-- An object to call methods on and read fields of, or nil.
local function instance(path, class)
  if path == 'Script.LuaFileUtils' then return class.Instance end  -- its New would replace the loader
  if path == 'Engine.SceneObject' then return scene end
  if classes[path].kind:find('^component class') then
    local ok, obj = pcall(function() return Engine.SceneObject.New(path):AddComponent(class) end)
    return ok and obj or nil
  end
  for _, m in ipairs(classes[path].members) do
    if m.name == 'New' then
      local args = {}
      for i, k in ipairs(m.forms[1]) do
        local v, ok = sample(k)
        if not ok then return nil end
        args[i] = v
      end
      local ok, obj = pcall(class.New, unpack(args, 1, #m.forms[1]))
      return ok and obj or nil
    end
  end
end

-- Kinds whose values are never nil; host objects, byte arrays, streams and callbacks may be.
local plain = {number = true, int64 = true, uint64 = true, string = true, boolean = true, ['Engine.Vector2'] = true,
               ['Engine.Vector3'] = true, ['Engine.Color'] = true, ['Engine.Rect'] = true}

-- Whether a value is of a documented kind.
local function holds(kind, v)
  if v == nil and not plain[kind] and not kind:find('^table of ') then return true end
  if kind:find('^function or ') then
    return type(v) == 'userdata' and tostring(v):find('Script.Callback.', 1, true) == 1
  end
  for alternative in (kind .. ' or '):gmatch('(.-) or ') do
    local t = type(v)
    if alternative == 'nil' and v == nil then return true end
    if alternative == 'any' or alternative == t then return true end
    if (alternative == 'int64' or alternative == 'uint64') and (t == 'number' or t == 'cdata') then return true end
    if alternative:find('^table') and t == 'table' then return true end
    if alternative:find('^function ') and (v == nil or t == 'userdata') then return true end
    if (alternative == 'Std.ByteArray' or alternative == 'Std.MemoryStream') and t == 'cdata' then
      return tostring(v):find(alternative, 1, true) == 1
    end
    if alternative == 'Engine.Vector2' or alternative == 'Engine.Vector3' or alternative == 'Engine.Color'
        or alternative == 'Engine.Rect' then
      if t == 'table' then return true end
    end
    if t == 'userdata' and (tostring(v):find(alternative .. ':', 1, true) == 1 or alternative == 'component') then
      return true
    end
  end
  return false
end

local calls, fields, setters, skipped, differences = 0, 0, 0, 0, {}
local function differ(...) differences[#differences + 1] = table.concat({...}, ' ') end

-- The error of a call with a wrong value at position k must name one of the kinds documented there.
local function checkCall(path, m, fn, self)
  local positions = 0
  for _, form in ipairs(m.forms) do positions = math.max(positions, #form) end
  for k = 1, positions do
    local form, expected = nil, {}
    for _, f in ipairs(m.forms) do
      if f[k] then
        form = form or f
        expected[#expected + 1] = f[k]
      end
    end
    local args, usable = {}, expected[1] ~= 'any'
    for i = 1, k - 1 do
      local v, ok = sample(form[i])
      usable = usable and ok
      args[i] = v
    end
    if not usable then
      skipped = skipped + 1
    else
      args[k] = expected[1]:find('^boolean') and {} or true
      local call = self and function() return fn(self, unpack(args, 1, k)) end or function() return fn(unpack(args, 1, k)) end
      local ok, err = pcall(call)
      err = tostring(err)
      local named = false
      for _, kind in ipairs(expected) do
        local bare = kind:gsub(' or nil$', ''):gsub('^function for .*', 'function')
        for _, text in ipairs({kind, bare}) do
          if err:find('bad argument #' .. k .. '[^(]*%(' .. text:gsub('%p', '%%%0') .. ' expected') then named = true end
        end
      end
      if #m.forms > 1 and err:find('no overload takes', 1, true) then named = true end
      calls = calls + 1
      if ok or not named then differ(path .. '.' .. m.name, 'argument', k, 'documented', table.concat(expected, ' | '), 'got', ok and 'no error' or err) end
    end
  end
end

local function checkAll()
for _, path in ipairs(order) do
  local class = lookup(path)
  local obj = instance(path, class)
  for _, m in ipairs(classes[path].members) do
    local classWide = m.kind:find('^class ') ~= nil
    local holder = classWide and class or obj
    if m.kind:find('function') or m.kind == 'method' then
      if #m.forms > 0 and (#m.forms > 1 or #m.forms[1] > 0) then
        if holder == nil then
          skipped = skipped + 1
        else
          checkCall(path, m, holder[m.name], m.kind == 'method' and obj or nil)
        end
      end
    elseif m.kind:find('field') and m.name ~= '[i]' then
      if holder == nil then
        skipped = skipped + 1
      else
        local v = holder[m.name]
        fields = fields + 1
        if not holds(m.result, v) then differ(path .. '.' .. m.name, 'documented', m.result, 'holds', type(v), tostring(v)) end
        -- A bound field's setter refuses a value of the wrong kind, naming the documented one; the
        -- fields of FFI structs and plain tables are their own.
        if m.kind:find('read%-write') and type(holder) == 'userdata' or (holder == class and m.kind:find('read%-write')) then
          local ok, err = pcall(function() holder[m.name] = m.result:find('^boolean') and {} or true end)
          -- The first of the documented kinds leads the error ("table of 4 X" and "table of X" alike).
          local first = (m.result:match('^(.-) or ') or m.result):gsub('^table of %d+ ', 'table of ')
          err = tostring(err):gsub('table of %d+ ', 'table of ')
          setters = setters + 1
          if ok or not err:find('bad argument #1 %(' .. first:gsub('%p', '%%%0') .. '[ ,)]') then
            differ(path .. '.' .. m.name, 'setter, documented', m.result, 'got', ok and 'no error' or tostring(err))
          end
        end
      end
    end
  end
end

end

function Main()
  scene = Engine.SceneObject.New('declared types')
  checkAll()
  for _, d in ipairs(differences) do print('difference: ' .. d) end
  print(string.format('declared types: %d calls, %d fields, %d setters, %d skipped, %d differences', calls, fields, setters,
                      skipped, #differences))
  Engine.Application.Quit()
end
