local s = 0
for i = 1, 100000000 do s = s + 1 end
print(tostring(s))
