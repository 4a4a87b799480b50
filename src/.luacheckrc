-- The host's own Lua chunks (src/**/*.lua): LuaJIT's standard library and nothing else; they take
-- what they need as arguments (...) and set no globals.
std = "luajit"
max_line_length = 120
allow_defined = false
allow_defined_top = false
