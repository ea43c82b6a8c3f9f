{ Number texts of the batch driver, the same as zecalc's: a decimal text
  read into the nearest 64-bit real, and a 64-bit real printed as C's %.17g
  prints it. Both work on bit patterns with exact integer arithmetic, so no
  x87 instruction runs and no control word matters; Free Pascal's Val and
  Format would not do (Val reads "nan" and "-nan" alike, Format prints
  "+Inf", "Nan" and other digits). }
unit realtext;

{$mode objfpc}{$H+}

interface

{ A 32-bit decimal: an optional '-' (or one '+' not before a '-') and
  digits, nothing else. }
function ParseInt32(const S: AnsiString; out Value: LongInt): Boolean;

{ A decimal real, correctly rounded to nearest: an optional '-' (or one '+'
  not before a '-'), digits with an optional '.' and an optional complete
  exponent, or "inf", "infinity", "nan", "nan(" [letters, digits, '_'] ")"
  in any case. False for anything else and for a value that rounds to an
  infinity or, from a nonzero text, to zero. NaN is $7FF8000000000000 with
  the sign of the text. }
function ParseReal(const S: AnsiString; out Bits: QWord): Boolean;

{ Seventeen significant digits, correctly rounded (ties to even), in %g
  form without trailing zeros and with at least two exponent digits;
  "inf", "-inf", "nan", "-nan" by the sign bit. }
function FormatReal(Bits: QWord): AnsiString;

implementation

type
  { A natural number, least significant 32 bits first, no leading zero words. }
  TBig = array of LongWord;

procedure Trim(var A: TBig);
var
  N: Integer;
begin
  N := Length(A);
  while (N > 0) and (A[N - 1] = 0) do Dec(N);
  SetLength(A, N);
end;

function BigOf(V: QWord): TBig;
begin
  Result := nil;
  SetLength(Result, 2);
  Result[0] := LongWord(V);
  Result[1] := LongWord(V shr 32);
  Trim(Result);
end;

{ A := A * M + Add. }
procedure MulAdd(var A: TBig; M, Add: LongWord);
var
  I: Integer;
  Carry: QWord;
begin
  Carry := Add;
  for I := 0 to High(A) do
  begin
    Carry := QWord(A[I]) * M + Carry;
    A[I] := LongWord(Carry);
    Carry := Carry shr 32;
  end;
  if Carry <> 0 then
  begin
    SetLength(A, Length(A) + 1);
    A[High(A)] := LongWord(Carry);
  end;
end;

{ A := A * Base^Count, in steps that fit 32 bits. }
procedure MulPower(var A: TBig; Base: LongWord; Count: Integer);
var
  Step, StepCount: Integer;
  Factor: LongWord;
begin
  Step := 1;
  Factor := Base;
  while QWord(Factor) * Base <= High(LongWord) do
  begin
    Factor := Factor * Base;
    Inc(Step);
  end;
  while Count > 0 do
  begin
    if Count >= Step then
    begin
      MulAdd(A, Factor, 0);
      Dec(Count, Step);
    end
    else
    begin
      StepCount := Count;
      Factor := 1;
      while StepCount > 0 do
      begin
        Factor := Factor * Base;
        Dec(StepCount);
      end;
      MulAdd(A, Factor, 0);
      Count := 0;
    end;
  end;
end;

function BitLength(const A: TBig): Integer;
var
  Top: LongWord;
begin
  if Length(A) = 0 then Exit(0);
  Result := 32 * High(A);
  Top := A[High(A)];
  while Top <> 0 do
  begin
    Inc(Result);
    Top := Top shr 1;
  end;
end;

procedure ShiftLeft(var A: TBig; Count: Integer);
var
  Words, Bits, I: Integer;
  R: TBig;
begin
  if Length(A) = 0 then Exit;
  Words := Count div 32;
  Bits := Count mod 32;
  SetLength(R, Length(A) + Words + 1);
  for I := 0 to High(R) do R[I] := 0;
  for I := 0 to High(A) do
  begin
    R[I + Words] := R[I + Words] or (A[I] shl Bits);
    if Bits > 0 then R[I + Words + 1] := A[I] shr (32 - Bits);
  end;
  Trim(R);
  A := R;
end;

procedure ShiftRightOne(var A: TBig);
var
  I: Integer;
begin
  for I := 0 to High(A) do
  begin
    A[I] := A[I] shr 1;
    if I < High(A) then A[I] := A[I] or (A[I + 1] shl 31);
  end;
  Trim(A);
end;

function Compare(const A, B: TBig): Integer;
var
  I: Integer;
begin
  if Length(A) <> Length(B) then Exit(Ord(Length(A) > Length(B)) * 2 - 1);
  for I := High(A) downto 0 do
    if A[I] <> B[I] then Exit(Ord(A[I] > B[I]) * 2 - 1);
  Result := 0;
end;

{ A := A - B, for A >= B. }
procedure Subtract(var A: TBig; const B: TBig);
var
  I: Integer;
  Borrow, D: Int64;
begin
  Borrow := 0;
  for I := 0 to High(A) do
  begin
    D := Int64(A[I]) - Borrow;
    if I <= High(B) then D := D - B[I];
    Borrow := Ord(D < 0);
    A[I] := LongWord(D + Borrow shl 32);
  end;
  Trim(A);
end;

{ A := A div D; the remainder is the result. }
function DivideSmall(var A: TBig; D: LongWord): LongWord;
var
  I: Integer;
  R: QWord;
begin
  R := 0;
  for I := High(A) downto 0 do
  begin
    R := (R shl 32) or A[I];
    A[I] := LongWord(R div D);
    R := R mod D;
  end;
  Trim(A);
  Result := LongWord(R);
end;

function Decimal(const Value: TBig): AnsiString;
var
  A: TBig;
  Chunk: AnsiString;
begin
  A := Copy(Value);
  Result := '';
  while Length(A) > 0 do
  begin
    Str(DivideSmall(A, 1000000000), Chunk);
    if Length(A) > 0 then Chunk := StringOfChar('0', 9 - Length(Chunk)) + Chunk;
    Result := Chunk + Result;
  end;
  if Result = '' then Result := '0';
end;

function ParseInt32(const S: AnsiString; out Value: LongInt): Boolean;
var
  First, I: Integer;
  Negative: Boolean;
  Magnitude: Int64;
begin
  Result := False;
  Value := 0;
  First := 1;
  if (Length(S) > 1) and (S[1] = '+') and (S[2] <> '-') then Inc(First);
  Negative := (First <= Length(S)) and (S[First] = '-');
  if Negative then Inc(First);
  if First > Length(S) then Exit;
  Magnitude := 0;
  for I := First to Length(S) do
  begin
    if not (S[I] in ['0'..'9']) then Exit;
    Magnitude := Magnitude * 10 + (Ord(S[I]) - Ord('0'));
    if Magnitude > Int64(High(LongInt)) + 1 then Exit;
  end;
  if Negative then Magnitude := -Magnitude;
  if (Magnitude < Low(LongInt)) or (Magnitude > High(LongInt)) then Exit;
  Value := LongInt(Magnitude);
  Result := True;
end;

function LowerAscii(const S: AnsiString): AnsiString;
var
  I: Integer;
begin
  Result := S;
  for I := 1 to Length(Result) do
    if Result[I] in ['A'..'Z'] then Result[I] := Chr(Ord(Result[I]) + 32);
end;

function IsInfOrNan(const Lower: AnsiString; First: Integer; out Nan: Boolean): Boolean;
var
  Rest: AnsiString;
  I: Integer;
begin
  Rest := Copy(Lower, First, MaxInt);
  Nan := False;
  if (Rest = 'inf') or (Rest = 'infinity') then Exit(True);
  Nan := True;
  if Rest = 'nan' then Exit(True);
  Result := False;
  if (Length(Rest) < 5) or (Copy(Rest, 1, 4) <> 'nan(') or (Rest[Length(Rest)] <> ')') then Exit;
  for I := 5 to Length(Rest) - 1 do
    if not (Rest[I] in ['0'..'9', 'a'..'z', '_']) then Exit;
  Result := True;
end;

{ Q * 2^-Scale + (Sticky: a little more) rounded to a 64-bit pattern
  without sign, for Q in [2^62, 2^64); False for an infinity or zero. }
function RoundToDouble(Q: QWord; Sticky: Boolean; Scale: Integer; out Bits: QWord): Boolean;
var
  Len, Top, Drop: Integer;
  Mantissa, Rest, Half: QWord;
  Up: Boolean;
begin
  Result := False;
  Len := 64;
  while (Q shr (Len - 1)) = 0 do Dec(Len);
  Top := Len - 1 - Scale; { Q * 2^-Scale lies in [2^Top, 2^(Top+1)) }
  Drop := Len - 53;
  if Top < -1022 then Drop := Drop + (-1022 - Top); { the denormal's last bit is 2^-1074 }
  if Drop > 64 then Exit; { below half the least denormal }
  if Drop = 64 then
  begin
    Mantissa := 0;
    Rest := Q;
  end
  else
  begin
    Mantissa := Q shr Drop;
    Rest := Q and ((QWord(1) shl Drop) - 1);
  end;
  Half := QWord(1) shl (Drop - 1);
  Up := (Rest > Half) or ((Rest = Half) and (Sticky or Odd(Mantissa)));
  if Up then Inc(Mantissa);
  if Top >= -1022 then
  begin
    if Mantissa = QWord(1) shl 53 then
    begin
      Mantissa := Mantissa shr 1;
      Inc(Top);
    end;
    if Top > 1023 then Exit;
    Bits := (QWord(Top + 1023) shl 52) or (Mantissa and ((QWord(1) shl 52) - 1));
  end
  else
  begin
    if Mantissa = 0 then Exit;
    Bits := Mantissa; { 2^52 here is the least normal, as it should be }
  end;
  Result := True;
end;

function ParseReal(const S: AnsiString; out Bits: QWord): Boolean;
const
  ExponentCap = 100000; { far beyond any finite nonzero double's digits }
var
  Lower, Digits: AnsiString;
  I, First, FractionDigits, Exponent, ExponentSign, Scale: Integer;
  Negative, Nan, AnyDigit: Boolean;
  Num, Den, Shifted: TBig;
  Q: QWord;
  Bit: Integer;
begin
  Result := False;
  Bits := 0;
  Lower := LowerAscii(S);
  First := 1;
  if (Length(Lower) >= 2) and (Lower[1] = '+') and (Lower[2] <> '-') then Inc(First);
  Negative := (First <= Length(Lower)) and (Lower[First] = '-');
  if Negative then Inc(First);
  if First > Length(Lower) then Exit;

  if IsInfOrNan(Lower, First, Nan) then
  begin
    if Nan then Bits := $7FF8000000000000 else Bits := $7FF0000000000000;
    if Negative then Bits := Bits or QWord($8000000000000000);
    Exit(True);
  end;

  { digits [. digits] [e [sign] digits], at least one digit before the e }
  I := First;
  Digits := '';
  FractionDigits := 0;
  AnyDigit := False;
  while (I <= Length(Lower)) and (Lower[I] in ['0'..'9']) do
  begin
    Digits := Digits + Lower[I];
    AnyDigit := True;
    Inc(I);
  end;
  if (I <= Length(Lower)) and (Lower[I] = '.') then
  begin
    Inc(I);
    while (I <= Length(Lower)) and (Lower[I] in ['0'..'9']) do
    begin
      Digits := Digits + Lower[I];
      Inc(FractionDigits);
      AnyDigit := True;
      Inc(I);
    end;
  end;
  if not AnyDigit then Exit;
  Exponent := 0;
  if (I <= Length(Lower)) and (Lower[I] = 'e') then
  begin
    Inc(I);
    ExponentSign := 1;
    if (I <= Length(Lower)) and (Lower[I] in ['+', '-']) then
    begin
      if Lower[I] = '-' then ExponentSign := -1;
      Inc(I);
    end;
    if (I > Length(Lower)) or not (Lower[I] in ['0'..'9']) then Exit;
    while (I <= Length(Lower)) and (Lower[I] in ['0'..'9']) do
    begin
      if Exponent < ExponentCap then Exponent := Exponent * 10 + (Ord(Lower[I]) - Ord('0'));
      Inc(I);
    end;
    Exponent := Exponent * ExponentSign;
  end;
  if I <= Length(Lower) then Exit;

  { The value is Digits * 10^Exponent, Digits without leading or trailing zeros. }
  Exponent := Exponent - FractionDigits;
  I := 1;
  while (I <= Length(Digits)) and (Digits[I] = '0') do Inc(I);
  Delete(Digits, 1, I - 1);
  while (Length(Digits) > 0) and (Digits[Length(Digits)] = '0') do
  begin
    Delete(Digits, Length(Digits), 1);
    Inc(Exponent);
  end;
  if Digits = '' then
  begin
    if Negative then Bits := QWord($8000000000000000);
    Exit(True);
  end;
  { At least 10^309, or below 10^-324 (under half the least denormal). }
  if (Length(Digits) - 1 + Exponent > 308) or (Length(Digits) + Exponent < -324) then Exit;

  Num := nil;
  for I := 1 to Length(Digits) do MulAdd(Num, 10, Ord(Digits[I]) - Ord('0'));
  Den := BigOf(1);
  if Exponent >= 0 then MulPower(Num, 10, Exponent) else MulPower(Den, 10, -Exponent);

  { Q = floor(Num * 2^Scale / Den) in [2^62, 2^64), long division by bits. }
  Scale := 63 - (BitLength(Num) - BitLength(Den));
  if Scale > 0 then ShiftLeft(Num, Scale) else ShiftLeft(Den, -Scale);
  Shifted := Copy(Den);
  ShiftLeft(Shifted, 63);
  Q := 0;
  for Bit := 63 downto 0 do
  begin
    if Compare(Num, Shifted) >= 0 then
    begin
      Subtract(Num, Shifted);
      Q := Q or (QWord(1) shl Bit);
    end;
    ShiftRightOne(Shifted);
  end;
  if not RoundToDouble(Q, Length(Num) > 0, Scale, Bits) then Exit;
  if Negative then Bits := Bits or QWord($8000000000000000);
  Result := True;
end;

function FormatReal(Bits: QWord): AnsiString;
const
  Precision = 17;
var
  Sign, Digits, Exponent: AnsiString;
  Field, BinaryExponent, DecimalExponent, Point, I: Integer;
  Mantissa: QWord;
  N: TBig;
  Up: Boolean;
begin
  if Bits shr 63 <> 0 then Sign := '-' else Sign := '';
  Field := Integer((Bits shr 52) and $7FF);
  Mantissa := Bits and ((QWord(1) shl 52) - 1);
  if Field = $7FF then
  begin
    if Mantissa <> 0 then Exit(Sign + 'nan');
    Exit(Sign + 'inf');
  end;
  if (Field = 0) and (Mantissa = 0) then Exit(Sign + '0');
  if Field = 0 then BinaryExponent := -1074
  else
  begin
    Mantissa := Mantissa or (QWord(1) shl 52);
    BinaryExponent := Field - 1075;
  end;

  { The exact value: Digits * 10^Point. }
  N := BigOf(Mantissa);
  Point := 0;
  if BinaryExponent >= 0 then ShiftLeft(N, BinaryExponent)
  else
  begin
    MulPower(N, 5, -BinaryExponent);
    Point := BinaryExponent;
  end;
  Digits := Decimal(N);
  DecimalExponent := Length(Digits) - 1 + Point;

  { Round to Precision significant digits, ties to even. }
  if Length(Digits) > Precision then
  begin
    Up := Digits[Precision + 1] > '5';
    if Digits[Precision + 1] = '5' then
    begin
      Up := Odd(Ord(Digits[Precision]));
      for I := Precision + 2 to Length(Digits) do
        if Digits[I] <> '0' then Up := True;
    end;
    SetLength(Digits, Precision);
    if Up then
    begin
      I := Precision;
      while (I >= 1) and (Digits[I] = '9') do
      begin
        Digits[I] := '0';
        Dec(I);
      end;
      if I >= 1 then Digits[I] := Chr(Ord(Digits[I]) + 1)
      else
      begin
        Digits := '1' + Copy(Digits, 1, Precision - 1);
        Inc(DecimalExponent);
      end;
    end;
  end;
  while (Length(Digits) > 1) and (Digits[Length(Digits)] = '0') do
    SetLength(Digits, Length(Digits) - 1);

  if (DecimalExponent < Precision) and (DecimalExponent >= -4) then
  begin
    { Fixed: the digits around the point. }
    if DecimalExponent < 0 then
      Result := '0.' + StringOfChar('0', -DecimalExponent - 1) + Digits
    else if Length(Digits) <= DecimalExponent + 1 then
      Result := Digits + StringOfChar('0', DecimalExponent + 1 - Length(Digits))
    else
      Result := Copy(Digits, 1, DecimalExponent + 1) + '.' + Copy(Digits, DecimalExponent + 2, MaxInt);
  end
  else
  begin
    Result := Digits[1];
    if Length(Digits) > 1 then Result := Result + '.' + Copy(Digits, 2, MaxInt);
    Str(Abs(DecimalExponent), Exponent);
    if Length(Exponent) < 2 then Exponent := '0' + Exponent;
    if DecimalExponent < 0 then Result := Result + 'e-' + Exponent
    else Result := Result + 'e+' + Exponent;
  end;
  Result := Sign + Result;
end;

end.
