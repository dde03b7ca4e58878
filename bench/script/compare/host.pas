var n: Integer = 0;
var i: Integer;
for i := 1 to 10000000 do n := n + StrToInt('7');
Print(IntToStr(n));
