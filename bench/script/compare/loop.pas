var s: Integer = 0;
var i: Integer;
for i := 1 to 100000000 do s := s + 1;
Print(IntToStr(s));
