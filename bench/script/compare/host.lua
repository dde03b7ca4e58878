local n = 0
for i = 1, 10000000 do n = n + tonumber("7") end
print(tostring(n))
