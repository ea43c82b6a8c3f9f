{ checkhost: what the batch driver does not reach of the zemath unit, checked
  against the built library: the record offsets as the compiler laid them
  out, the text rules (ZeNewText blocks, live AnsiStrings, a block handed
  over to the library), a link handler the library calls through
  dkForward, GetVar, the point-list texts and the icon, and, built with
  ZEMATH_RUNTIME, the loader's failures with the system's reasons. Prints
  each failed check and exits 1 if there is one. Run from the library's
  folder (Linux: with the library on LD_LIBRARY_PATH). }
program checkhost;

{$mode objfpc}{$H+}

uses
  SysUtils, zemath;

var
  Failures: Integer = 0;
  Checks: Integer = 0;

procedure Check(Ok: Boolean; const What: AnsiString);
begin
  Inc(Checks);
  if Ok then Exit;
  Inc(Failures);
  WriteLn('FAIL: ', What);
end;

function OffsetOf(Base, Field: Pointer): Integer;
begin
  Result := PtrUInt(Field) - PtrUInt(Base);
end;

function CountOf(Text: PAnsiChar): LongInt;
begin
  Result := PLongInt(Text - 8)^;
end;

function LengthOf(Text: PAnsiChar): LongWord;
begin
  Result := PLongWord(Text - 4)^;
end;

{ The offsets of zemath.h, in units of the address size W (4 on i386, 8 on
  x86-64) where they follow it. }
procedure CheckLayout;
const
  W = SizeOf(Pointer);
var
  D: TData;
  F: TDllData;
  L: TEventLink;
  H: THostRecord;
begin
  Check((OffsetOf(@D, @D.Kind) = 0) and (OffsetOf(@D, @D.IntValue) = 4) and
    (OffsetOf(@D, @D.StrValue) = 8) and (OffsetOf(@D, @D.RealValue) = 16) and
    (OffsetOf(@D, @D.NextLink) = 24), 'TData offsets 0, 4, 8, 16, 24');
  Check((OffsetOf(@F, @F.Kind) = 0) and (OffsetOf(@F, @F.ValuePtr) = W), 'TDllData offsets 0, W');
  Check((OffsetOf(@L, @L.Handler) = 0) and (OffsetOf(@L, @L.Target) = W) and
    (OffsetOf(@L, @L.Index) = 2 * W), 'TEventLink offsets 0, W, 2W');
  Check((OffsetOf(@H, @H.UserValue) = 0) and (OffsetOf(@H, @H.EventProc) = W) and
    (OffsetOf(@H, @H.DataProc) = 2 * W) and (OffsetOf(@H, @H.Project) = 3 * W),
    'THostRecord offsets 0, W, 2W, 3W');
end;

{ The size of a block of the library's allocator; 0 or garbage for another. }
{$IFDEF MSWINDOWS}
function GetProcessHeap: Pointer; stdcall; external 'kernel32.dll' name 'GetProcessHeap';
function HeapSize(Heap: Pointer; Flags: LongWord; Block: Pointer): PtrUInt; stdcall;
  external 'kernel32.dll' name 'HeapSize';

function AllocatedSize(Block: Pointer): PtrUInt;
begin
  Result := HeapSize(GetProcessHeap, 0, Block);
end;
{$ELSE}
function malloc_usable_size(Block: Pointer): PtrUInt; cdecl; external 'c' name 'malloc_usable_size';

function AllocatedSize(Block: Pointer): PtrUInt;
begin
  Result := malloc_usable_size(Block);
end;
{$ENDIF}

procedure CheckTexts;
var
  Block: PAnsiChar;
  S: AnsiString;
begin
  Block := ZeNewText('ab'#0'c');
  Check((CountOf(Block) = 1) and (LengthOf(Block) = 4) and (CompareByte(Block^, 'ab'#0'c'#0, 5) = 0),
    'ZeNewText: count 1, length, bytes and a final zero');
  Check((AllocatedSize(Block - 8) >= 13) and (AllocatedSize(Block - 8) < 64),
    'ZeNewText: a block of the library''s allocator (malloc, the process heap)');
  ZeFreeText(Block);
  Check(ZeNewText('') = nil, 'ZeNewText of the empty text is nil');
  Check(ZeTextOf('') = nil, 'ZeTextOf of the empty text is nil');
  S := IntToStr(12345);
  Block := ZeTextOf(S);
  Check((CountOf(Block) = 1) and (LengthOf(Block) = 5) and (CompareByte(Block^, '12345'#0, 6) = 0),
    'ZeTextOf: count 1 and length at -8 and -4, the bytes and a final zero');
{$IFDEF CPU64}
  { The 64-bit AnsiString header is no block: ZeTextOf copies. }
  Check((Block <> Pointer(S)) and (AllocatedSize(Block - 8) >= 14) and (AllocatedSize(Block - 8) < 64),
    'ZeTextOf on 64-bit: a block of the library''s allocator');
{$ELSE}
  Check(Block = Pointer(S), 'ZeTextOf on i386: the live AnsiString itself');
  Check(CountOf(ZeTextOf('constant')) = -1, 'an AnsiString constant has count -1');
{$ENDIF}
  ZeFreeTextOf(Block);
end;

{$IFDEF CPU64}
{ The x87 word takes MXCSR's rounding and masks and keeps its precision. }
procedure CheckMxcsrCopy;
var
  SavedMxcsr: LongWord;
  SavedWord: Word;
begin
  SavedMxcsr := GetMXCSR;
  SavedWord := Get8087CW;
  SetMXCSR($3F80); { all masked, round down }
  Set8087CW($1332);
  ZeCopyMxcsrToX87;
  Check(Get8087CW = $177F, 'ZeCopyMxcsrToX87: rounding down, all masked, the precision kept');
  SetMXCSR(SavedMxcsr);
  ZeCopyMxcsrToX87;
  Check(Get8087CW = SavedWord or $40, 'ZeCopyMxcsrToX87: Free Pascal''s own MXCSR gives its own word');
  Set8087CW(SavedWord);
end;
{$ENDIF}

{ The environment interface: a host procedure that hands a text over and
  forwards the value to a link of its own. }
var
  Results: array of Double;
  Forwarded: Integer;
  ForwardTarget: Pointer;
  ForwardIndex: Word;
  ForwardKind: Byte;
  ForwardText: AnsiString;
  Link: TEventLink;
  HandOver: Boolean;

procedure OnForward(Target: Pointer; Value: PData; Index: Word); register;
begin
  Inc(Forwarded);
  ForwardTarget := Target;
  ForwardIndex := Index;
  ForwardKind := Value^.Kind;
  ForwardText := Value^.StrValue;
end;

procedure OnEnvEvent(Data: PData; Index: LongWord; UserValue: PtrUInt); register;
begin
  if (Index <> 0) or (Data^.Kind <> dkReal) then Exit;
  SetLength(Results, Length(Results) + 1);
  Results[High(Results)] := Data^.RealValue + UserValue;
  if not HandOver then Exit;
  { The record is the library's: a text stored into it is the library's to free. }
  Data^.Kind := dkString or dkForward;
  Data^.StrValue := ZeNewText('handed over');
  Data^.NextLink := @Link;
end;

procedure OnEnvData(Data: PData; Index: LongWord; UserValue: PtrUInt); register;
begin
end;

{ A value for the host's own record; its text is ended with ZeFreeTextOf
  once the calls that read it have returned. }
function EnvText(const Text: AnsiString): TData;
begin
  FillChar(Result, SizeOf(Result), 0);
  Result.Kind := dkString;
  Result.StrValue := ZeTextOf(Text);
end;

procedure CheckEnvironment;
var
  First, Second: PHostRecord;
  Expression, Argument, Value: TData;
  Text, Four: AnsiString;
  ExpressionText, ArgumentText: PAnsiChar;
begin
  _ze_DllInit(@OnEnvEvent, @OnEnvData, 100, First);
  _ze_DllInit(@OnEnvEvent, @OnEnvData, 200, Second);
  Check((First <> nil) and (Second <> nil) and (First <> Second) and (First^.UserValue = 100) and
    (Pointer(First^.EventProc) = Pointer(@OnEnvEvent)) and (First^.Project <> nil),
    '_ze_DllInit: a host record per call, filled');

  Text := Copy('2*%1', 1, MaxInt); { a counted AnsiString of its own }
  Four := Copy('4', 1, MaxInt);
  Expression := EnvText(Text);
  Argument := EnvText(Four);
  ExpressionText := Expression.StrValue;
  ArgumentText := Argument.StrValue;
  _ze_doWork(@Expression, 1, First);
  _ze_doWork(@Argument, 0, First);
  _ze_doWork(@Argument, 0, Second);
  Check((Length(Results) = 2) and (Results[0] = 108) and (Results[1] = 204),
    'ZeTextOf texts reach the first project only: 2*4 and 4+0');
  Check((Expression.StrValue = ExpressionText) and (Argument.StrValue = ArgumentText) and
    (CountOf(ExpressionText) = 1) and (CountOf(ArgumentText) = 1),
    'the library leaves a host''s texts and their counts alone');

  Link.Handler := @OnForward;
  Link.Target := @Link;
  Link.Index := 7;
  HandOver := True;
  _ze_doWork(@Argument, 0, First);
  HandOver := False;
  Check((Forwarded = 1) and (ForwardTarget = @Link) and (ForwardIndex = 7) and
    (ForwardKind = dkString) and (ForwardText = 'handed over'),
    'a handed-over text reaches the link handler through dkForward');

  ZeFreeTextOf(ExpressionText);
  ZeFreeTextOf(ArgumentText);

  FillChar(Value, SizeOf(Value), 0);
  Value.Kind := dkInteger;
  Value.IntValue := 5;
  _ze_GetVar(@Value, 0, First);
  Check((Value.Kind = dkInteger) and (Value.IntValue = 5), '_ze_GetVar leaves the record unchanged');

  { The user value is pointer-sized. }
  _ze_DllInit(@OnEnvEvent, @OnEnvData, High(PtrUInt) - 1, Second);
  Check(Second^.UserValue = High(PtrUInt) - 1, '_ze_DllInit keeps the whole user value');
end;

procedure CheckPlainGetVar;
var
  Data: TDllData;
  Seven: LongInt;
begin
  DllInit(nil, nil, 0);
  Seven := 7;
  FillChar(Data, SizeOf(Data), 0);
  Data.Kind := dkInteger;
  Data.ValuePtr := @Seven;
  GetVar(@Data, 3);
  Seven := 0;
  Check((Data.Kind = dkInteger) and (Data.ValuePtr <> nil) and (Data.ValuePtr <> @Seven) and
    (PLongInt(Data.ValuePtr)^ = 7), 'GetVar gives back the kind and a copy of the value');
end;

procedure CheckPointsAndIcon;
var
  Str1, Str2, Str3, Str4: PAnsiChar;
  Icon: Pointer;
begin
  Str3 := PAnsiChar('x');
  Str4 := Str3;
  _ze_PointsInfo(Str1, Str2, Str3, Str4);
  Check((AnsiString(Str1) = 'Result'#13#10'Error') and
    (AnsiString(Str2) = 'Calculate'#13#10'ChangeExpression') and (Str3 = nil) and (Str4 = nil),
    '_ze_PointsInfo: the event and method point names, two nils');
  Icon := nil;
  _ze_Icon(Icon);
  Check(Icon <> nil, '_ze_Icon gives an icon');
end;

{$IFDEF ZEMATH_RUNTIME}
{ Whether LoadZemath reported the system's reason for refusing Path: on
  Linux dlerror's text after the file; on Windows the message of the
  code (which Free Pascal reads without the file for its "%1", so such a
  message must name the file instead) and the code. }
function RefusedWith(const Path: AnsiString; Code: Integer; const LinuxReason: AnsiString): Boolean;
var
  Prefix, Suffix, Reason: AnsiString;
begin
{$IFDEF MSWINDOWS}
  Prefix := 'cannot load ' + Path + ': ';
  Suffix := ' (error ' + IntToStr(Code) + ')';
  Reason := Copy(ZemathLoadError, Length(Prefix) + 1, Length(ZemathLoadError) - Length(Prefix) - Length(Suffix));
  Result := (ZemathLoadError = Prefix + Reason + Suffix) and (Reason <> '') and (Pos('%1', Reason) = 0) and
    ((Reason = SysErrorMessage(Code)) or (Pos(Path, Reason) > 0));
{$ELSE}
  Result := ZemathLoadError = 'cannot load ' + Path + ': ' + LinuxReason;
{$ENDIF}
end;

procedure CheckLoader;
const
{$IFDEF MSWINDOWS}
  Unrelated = 'kernel32.dll';
{$ELSE}
  Unrelated = 'libm.so.6';
{$ENDIF}
  ModuleNotFound = 126;
  BadExeFormat = 193;
var
  Junk: AnsiString;
  F: THandle;
  Loaded: Boolean;
begin
  Loaded := LoadZemath('no-such-library-here');
  Check(not Loaded and (Pointer(DllInit) = nil) and RefusedWith('no-such-library-here', ModuleNotFound,
    'cannot open shared object file: No such file or directory'),
    'LoadZemath of a missing file fails with the system''s reason, exports nil: ' + ZemathLoadError);
  Junk := ChangeFileExt(ParamStr(0), '-not-a-library.dll');
  F := FileCreate(Junk);
  FileWrite(F, PAnsiChar(StringOfChar('x', 100))^, 100);
  FileClose(F);
  Loaded := LoadZemath(Junk);
  Check(not Loaded and RefusedWith(Junk, BadExeFormat, 'invalid ELF header'),
    'LoadZemath of a file that is no library fails with the system''s reason: ' + ZemathLoadError);
  DeleteFile(Junk);
  Check(not LoadZemath(Unrelated) and (ZemathLoadError = Unrelated + ' has no export DllInit') and
    (Pointer(_ze_Icon) = nil), 'LoadZemath of a library without the exports fails');
  Check(LoadZemath(ZemathLibraryFile) and (ZemathLoadError = '') and (Pointer(_ze_Icon) <> nil),
    'LoadZemath of the library resolves every export');
end;
{$ENDIF}

begin
  CheckLayout;
  CheckTexts;
{$IFDEF CPU64}
  CheckMxcsrCopy;
{$ENDIF}
{$IFDEF ZEMATH_RUNTIME}
  CheckLoader;
  if Pointer(DllInit) = nil then Halt(1);
{$ENDIF}
  CheckEnvironment;
  CheckPlainGetVar;
  CheckPointsAndIcon;
{$IFDEF ZEMATH_RUNTIME}
  UnloadZemath;
  Check(Pointer(doWork) = nil, 'UnloadZemath sets the exports to nil');
{$ENDIF}
  WriteLn(Checks, ' checks, ', Failures, ' failed');
  if Failures > 0 then Halt(1);
end.
