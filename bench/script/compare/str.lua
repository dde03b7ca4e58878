local s, u, n = "abcdef", "abcdefy", 0
for i = 1, 100000 do
  local t = s .. "x"
  if t < u then n = n + 1 end
end
print(tostring(n))
