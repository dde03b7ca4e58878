local n = 0
for i = 1, 1000000 do n = n + tonumber("7") end
print(tostring(n))
