var s: String = 'abcdef';
var u: String = 'abcdefy';
var t: String;
var n: Integer = 0;
var i: Integer;
for i := 1 to 100000 do begin
  t := s + 'x';
  if t < u then n := n + 1;
end;
Print(IntToStr(n));
