{ zebatch: a Free Pascal host of the zemath library that answers the lines
  of zecalc --batch with the same bytes.
    zebatch [--env] [--fpu CW] [--bits] [--why] [--batch]
  Each stdin line is EXPR or EXPR<TAB>VALUE (split at the first tab): EXPR
  goes to method point 1, then VALUE to method point 0, all in one project,
  and each event comes out as one line, "result X" or "error K". VALUE is
  none, i:N, r:X, x:BITS (a real by its 16 hex digits), s:TEXT, a bare
  32-bit integer or any other number, read as zecalc reads it. --env
  drives the environment interface, --fpu loads the x87 control word CW
  (hex) for each call into the library, --bits adds each result's bit
  pattern, --why each error's position and reason (from zeErrorInfo, read
  in the event procedure); --batch is accepted for zecalc's command line.

  Built with ZEMATH_RUNTIME, it loads the library beside the executable at
  run time (exit status 2 when that fails). A bad VALUE ends the run with
  status 64, as a usage error does.

  Input and output are the binary standard handles, read whole and split
  only at LF, written with LF only: Pascal's text files would drop CR, split
  at a lone CR and write CR LF on Windows. Free Pascal's own code runs under
  its own control word ($1332 at start): the word under test is loaded only
  around the exported calls, and the event procedures, which run under it,
  copy bit patterns and no reals. }
program zebatch;

{$mode objfpc}{$H+}

uses
  SysUtils, zemath, realtext;

const
  ExitLibrary = 2;
  ExitUsage = 64;
  Usage = 'usage: zebatch [--env] [--fpu CW] [--bits] [--why] [--batch]   (lines from stdin)' + #10;

type
  TValueKind = (vkNone, vkInteger, vkReal, vkText);
  THostValue = record
    Kind: TValueKind;
    Int: LongInt;
    RealBits: QWord;
    Text: AnsiString;
  end;

  TEvent = record
    Index: LongWord;
    Kind: Byte;
    Int: LongInt;
    RealBits: QWord;
    Position: LongInt; { an error's details: where and why }
    Reason: PAnsiChar; { a constant text of the library's }
  end;

var
  UseEnv, ShowBits, ShowWhy, SetWord: Boolean;
  TestWord, OwnWord: Word;
  Host: PHostRecord;
  Events: array of TEvent;
  EventCount: Integer;
  Printed: AnsiString;

function ReadControlWord: Word;
var
  W: Word;
begin
  asm
    fnstcw W
  end;
  Result := W;
end;

{ Clears the exception flags first: a flag left by masked work would trap
  at the next x87 instruction under a word that unmasks it. }
procedure LoadControlWord(W: Word);
begin
  asm
    fnclex
    fldcw W
  end;
end;

procedure WriteHandle(Handle: THandle; const S: AnsiString);
var
  Done, N: LongInt;
begin
  Done := 0;
  while Done < Length(S) do
  begin
    N := FileWrite(Handle, S[Done + 1], Length(S) - Done);
    if N <= 0 then Exit;
    Inc(Done, N);
  end;
end;

procedure Fail(Status: Integer; const Message: AnsiString);
begin
  WriteHandle(StdOutputHandle, Printed);
  WriteHandle(StdErrorHandle, 'zebatch: ' + Message + #10);
  if Status = ExitUsage then WriteHandle(StdErrorHandle, Usage);
  Halt(Status);
end;

function ReadAll: AnsiString;
var
  Buffer: array[0..65535] of AnsiChar;
  N: LongInt;
begin
  Result := '';
  repeat
    N := FileRead(StdInputHandle, Buffer, SizeOf(Buffer));
    if N > 0 then
    begin
      SetLength(Result, Length(Result) + N);
      Move(Buffer, Result[Length(Result) - N + 1], N);
    end;
  until N <= 0;
end;

{ "0x1332" or "1332": one to four hex digits. }
{ The value of a hex digit, in either case. }
function HexDigit(C: AnsiChar; out Digit: Integer): Boolean;
begin
  Result := True;
  case C of
    '0'..'9': Digit := Ord(C) - Ord('0');
    'a'..'f': Digit := Ord(C) - Ord('a') + 10;
    'A'..'F': Digit := Ord(C) - Ord('A') + 10;
  else
    Result := False;
  end;
end;

function ParseControlWord(S: AnsiString; out W: Word): Boolean;
var
  I, Digit: Integer;
begin
  Result := False;
  W := 0;
  if (Length(S) >= 2) and (S[1] = '0') and (S[2] in ['x', 'X']) then Delete(S, 1, 2);
  if (Length(S) = 0) or (Length(S) > 4) then Exit;
  for I := 1 to Length(S) do
  begin
    if not HexDigit(S[I], Digit) then Exit;
    W := W * 16 + Digit;
  end;
  Result := True;
end;

procedure ParseOptions;
var
  I: Integer;
  Arg, Name, Value: AnsiString;
  HasValue: Boolean;
begin
  I := 1;
  while I <= ParamCount do
  begin
    Arg := ParamStr(I);
    Name := Arg;
    HasValue := Pos('=', Arg) > 0;
    if HasValue then
    begin
      Name := Copy(Arg, 1, Pos('=', Arg) - 1);
      Value := Copy(Arg, Pos('=', Arg) + 1, MaxInt);
    end;
    if Name = '--fpu' then
    begin
      if not HasValue then
      begin
        if I = ParamCount then Fail(ExitUsage, '--fpu needs an argument');
        Inc(I);
        Value := ParamStr(I);
      end;
      if not ParseControlWord(Value, TestWord) then
        Fail(ExitUsage, '--fpu needs a 16-bit hex control word such as 0x1332, not ''' + Value + '''');
      SetWord := True;
    end
    else if (Arg = '--env') then UseEnv := True
    else if (Arg = '--bits') then ShowBits := True
    else if (Arg = '--why') then ShowWhy := True
    else if (Arg <> '--batch') then Fail(ExitUsage, 'unknown argument ''' + Arg + '''');
    Inc(I);
  end;
end;

{ Exactly 16 hex digits, in either case: a real's bit pattern. }
function ParseBits(const S: AnsiString; out Bits: QWord): Boolean;
var
  I, Digit: Integer;
begin
  Result := False;
  Bits := 0;
  if Length(S) <> 16 then Exit;
  for I := 1 to 16 do
  begin
    if not HexDigit(S[I], Digit) then Exit;
    Bits := (Bits shl 4) or QWord(Digit);
  end;
  Result := True;
end;

{ An explicit prefix names the kind; without one, a decimal that fits 32
  bits signed is an integer and any other number a real. }
function ParseHostValue(Arg: AnsiString; out V: THostValue): Boolean;
begin
  Result := True;
  V.Kind := vkNone;
  V.Int := 0;
  V.RealBits := 0;
  V.Text := '';
  if (Arg = '') or (Arg = 'none') then Exit;
  if Copy(Arg, 1, 2) = 's:' then
  begin
    V.Kind := vkText;
    V.Text := Copy(Arg, 3, MaxInt);
    Exit;
  end;
  if Copy(Arg, 1, 2) = 'i:' then
  begin
    V.Kind := vkInteger;
    Exit(ParseInt32(Copy(Arg, 3, MaxInt), V.Int));
  end;
  if Copy(Arg, 1, 2) = 'x:' then
  begin
    V.Kind := vkReal;
    Exit(ParseBits(Copy(Arg, 3, MaxInt), V.RealBits));
  end;
  if Copy(Arg, 1, 2) = 'r:' then Delete(Arg, 1, 2)
  else if ParseInt32(Arg, V.Int) then
  begin
    V.Kind := vkInteger;
    Exit;
  end;
  V.Kind := vkReal;
  Result := ParseReal(Arg, V.RealBits);
end;

{ An error's details are set before its event fires: read them here. The
  reason is kept by its address, a text that stays while the library is
  loaded, so nothing is copied under the word under test. }
procedure AddEvent(Index: LongWord; Kind: Byte; Int: LongInt; RealBits: QWord);
var
  Info: TZeErrorInfo;
begin
  if EventCount = Length(Events) then SetLength(Events, 2 * EventCount + 4);
  Events[EventCount].Index := Index;
  Events[EventCount].Kind := Kind;
  Events[EventCount].Int := Int;
  Events[EventCount].RealBits := RealBits;
  Events[EventCount].Position := 0;
  Events[EventCount].Reason := nil;
  if Index = 1 then
  begin
    if UseEnv then zeErrorInfo(Host, Info) else zeErrorInfo(nil, Info);
    Events[EventCount].Position := Info.Position;
    Events[EventCount].Reason := Info.Reason;
  end;
  Inc(EventCount);
end;

procedure OnPlainEvent(Data: PDllData; Index: LongWord; UserValue: PtrUInt); cdecl;
var
  Int: LongInt;
  RealBits: QWord;
begin
  Int := 0;
  RealBits := 0;
  if Data^.Kind = dkInteger then Int := PLongInt(Data^.ValuePtr)^;
  if Data^.Kind = dkReal then RealBits := PQWord(Data^.ValuePtr)^;
  AddEvent(Index, Data^.Kind, Int, RealBits);
end;

procedure OnEnvEvent(Data: PData; Index: LongWord; UserValue: PtrUInt); register;
begin
  AddEvent(Index, Data^.Kind and $7F, Data^.IntValue, PQWord(@Data^.RealValue)^);
end;

{ The library never calls a data procedure; every initialisation has one. }
procedure IgnorePlainData(Data: PDllData; Index: LongWord; UserValue: PtrUInt); cdecl;
begin
end;

procedure IgnoreEnvData(Data: PData; Index: LongWord; UserValue: PtrUInt); register;
begin
end;

procedure EnterLibrary;
begin
  if SetWord then LoadControlWord(TestWord);
end;

procedure LeaveLibrary;
begin
  if SetWord then LoadControlWord(OwnWord);
end;

procedure CallPlain(var Data: TDllData; Index: LongWord);
begin
  EnterLibrary;
  doWork(@Data, Index);
  LeaveLibrary;
end;

procedure CallEnv(var Value: TData; Index: LongWord);
begin
  EnterLibrary;
  _ze_doWork(@Value, Index, Host);
  LeaveLibrary;
end;

{ The expression text goes to the environment interface as a block made by
  ZeNewText, the value's text through ZeTextOf (a live AnsiString on i386):
  the two kinds of text a host's own record may hold. }
procedure SetText(const Text: AnsiString);
var
  Data: TDllData;
  Value: TData;
begin
  if UseEnv then
  begin
    FillChar(Value, SizeOf(Value), 0);
    Value.Kind := dkString;
    Value.StrValue := ZeNewText(Text);
    CallEnv(Value, 1);
    ZeFreeText(Value.StrValue);
  end
  else
  begin
    FillChar(Data, SizeOf(Data), 0);
    Data.Kind := dkString;
    Data.ValuePtr := PAnsiChar(Text);
    CallPlain(Data, 1);
  end;
end;

procedure Calculate(const V: THostValue);
const
  Kinds: array[TValueKind] of Byte = (dkNone, dkInteger, dkReal, dkString);
var
  Data: TDllData;
  Value: TData;
  Text: PAnsiChar;
  Int: LongInt;
  RealBits: QWord;
begin
  if UseEnv then
  begin
    FillChar(Value, SizeOf(Value), 0);
    Value.Kind := Kinds[V.Kind];
    Value.IntValue := V.Int;
    PQWord(@Value.RealValue)^ := V.RealBits;
    Text := nil;
    if V.Kind = vkText then Text := ZeTextOf(V.Text);
    Value.StrValue := Text;
    CallEnv(Value, 0);
    ZeFreeTextOf(Text);
  end
  else
  begin
    FillChar(Data, SizeOf(Data), 0);
    Data.Kind := Kinds[V.Kind];
    Int := V.Int;
    RealBits := V.RealBits;
    case V.Kind of
      vkInteger: Data.ValuePtr := @Int;
      vkReal: Data.ValuePtr := @RealBits;
      vkText: Data.ValuePtr := PAnsiChar(V.Text);
    end;
    CallPlain(Data, 0);
  end;
end;

function EventLine(const E: TEvent): AnsiString;
begin
  if (E.Index = 0) and (E.Kind = dkReal) then
  begin
    Result := 'result ' + FormatReal(E.RealBits);
    if ShowBits then Result := Result + ' 0x' + IntToHex(E.RealBits, 16);
  end
  else if (E.Index = 1) and (E.Kind = dkInteger) then
  begin
    Result := 'error ' + IntToStr(E.Int);
    if ShowWhy then Result := Result + ' at ' + IntToStr(E.Position) + ': ' + AnsiString(E.Reason);
  end
  else
  begin
    { Not sent by this library; shown rather than dropped. }
    Result := 'event ' + IntToStr(E.Index) + ' kind ' + IntToStr(E.Kind);
    if E.Kind = dkInteger then Result := Result + ' ' + IntToStr(E.Int);
    if E.Kind = dkReal then Result := Result + ' ' + FormatReal(E.RealBits);
  end;
  Result := Result + #10;
end;

procedure Initialise;
begin
{$IFDEF ZEMATH_RUNTIME}
  if not LoadZemath(ExtractFilePath(ParamStr(0)) + ZemathLibraryFile) then
    Fail(ExitLibrary, ZemathLoadError);
{$ENDIF}
  EnterLibrary;
  if UseEnv then _ze_DllInit(@OnEnvEvent, @IgnoreEnvData, 0, Host)
  else DllInit(@OnPlainEvent, @IgnorePlainData, 0);
  LeaveLibrary;
end;

procedure RunLines(const Input: AnsiString);
var
  Start, Stop, Tab, Number, I: Integer;
  Line, Arg: AnsiString;
  HasValue: Boolean;
  Value: THostValue;
begin
  Start := 1;
  Number := 0;
  while Start <= Length(Input) do
  begin
    Stop := Start;
    while (Stop <= Length(Input)) and (Input[Stop] <> #10) do Inc(Stop);
    Line := Copy(Input, Start, Stop - Start);
    Start := Stop + 1;
    Inc(Number);
    Tab := Pos(#9, Line);
    HasValue := Tab > 0;
    Arg := '';
    if HasValue then
    begin
      Arg := Copy(Line, Tab + 1, MaxInt);
      SetLength(Line, Tab - 1);
    end;
    if not ParseHostValue(Arg, Value) then
      Fail(ExitUsage, 'line ' + IntToStr(Number) + ': VALUE ''' + Arg +
        ''' is none of: none, i:N, r:X, x:BITS, s:TEXT, an integer, a number');
    EventCount := 0;
    SetText(Line);
    Calculate(Value);
    for I := 0 to EventCount - 1 do Printed := Printed + EventLine(Events[I]);
  end;
end;

begin
  OwnWord := ReadControlWord;
  Printed := '';
  ParseOptions;
  Initialise;
  RunLines(ReadAll);
  WriteHandle(StdOutputHandle, Printed);
end.
