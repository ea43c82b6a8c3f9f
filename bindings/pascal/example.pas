{ example.pas: a small Pascal host of the zemath library. It initialises the
  plain interface, sets an expression through method point 1, evaluates it
  through method point 0 and prints each event it receives, a failure with
  the error details. Compiled as it
  is, it imports the library statically; compiled with -dZEMATH_RUNTIME, it
  loads the library at run time. }
program example;

{$mode objfpc}{$H+}

uses
  SysUtils, zemath;

{ Event point 0 brings each result, event point 1 the kind of each failure
  (0: syntax error, 1: any other). The details of the failure, its position
  and reason, are set before the event fires. }
procedure OnEvent(Data: PDllData; Index: LongWord; UserValue: PtrUInt); cdecl;
var
  Info: TZeErrorInfo;
begin
  if (Index = 0) and (Data^.Kind = dkReal) then
    WriteLn('result ', FloatToStr(PDouble(Data^.ValuePtr)^)) { valid during the call only }
  else if (Index = 1) and (Data^.Kind = dkInteger) then
  begin
    zeErrorInfo(nil, Info); { nil: the plain project; Info is a var parameter }
    WriteLn('error ', PLongInt(Data^.ValuePtr)^, ' at ', Info.Position, ': ', Info.Reason);
  end;
end;

function Flat(Kind: Byte; ValuePtr: Pointer): TDllData;
begin
  FillChar(Result, SizeOf(Result), 0);
  Result.Kind := Kind;
  Result.ValuePtr := ValuePtr;
end;

var
  Four: LongInt;
  Expression, Argument, Broken: TDllData;
begin
{$IFDEF ZEMATH_RUNTIME}
  if not LoadZemath(ZemathLibraryFile) then
  begin
    WriteLn(ZemathLoadError);
    Halt(2);
  end;
{$ENDIF}
  Four := 4;
  Expression := Flat(dkString, PAnsiChar('2*%1 + 1'));
  Argument := Flat(dkInteger, @Four);
  Broken := Flat(dkString, PAnsiChar('2*%1 +'));

  DllInit(@OnEvent, nil, 0); { the library never calls the data procedure }
  doWork(@Expression, 1);    { the text is copied: the buffer may go }
  doWork(@Argument, 0);      { %1 reads 4: prints "result 9" }
  doWork(@Broken, 1);
  doWork(@Argument, 0);      { prints "error 0 at 7: unexpected end of text" }
end.
