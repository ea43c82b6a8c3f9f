{ zemath.pas: what a Pascal host needs to load and drive the zemath library
  (zemath.dll on 32-bit Windows, libzemath.so.1 on Linux i386, and their
  64-bit builds for Win64 and Linux x86-64): the wire records, the value
  kinds, the host procedure types and the nine exports with their calling
  conventions. The Pascal counterpart of zemath.h, which tells the
  library's behaviour in full.

  Two forms of the exports, chosen when the unit is compiled:
    - by default, static imports: each export is an external procedure under
      its plain name, so the program loads the library when it starts
      (Linux: it links with -lzemath);
    - with ZEMATH_RUNTIME defined (fpc -dZEMATH_RUNTIME), a run-time loader:
      the same names are procedure variables, nil until LoadZemath(Path)
      resolves them by name, and nil again after UnloadZemath. It needs no
      development files: on Linux it loads libzemath.so.1, the SONAME, which
      an install without them still has.
  Host code is the same for both: DllInit(@OnEvent, @OnData, 0) calls the
  export either way. A program and all its units use one form.

  Two interfaces reach the same kind of project:
    - the plain interface (cdecl): DllInit, doWork, GetVar. Values travel as
      the 8-byte TDllData; one project per process;
    - the environment interface (register): _ze_DllInit, _ze_doWork,
      _ze_GetVar, _ze_PointsInfo, _ze_Icon. Values travel as the 32-byte
      TData itself; one THostRecord and project per initialisation.
  Beside them, zeErrorInfo (cdecl) tells either kind of host where and why
  its project's last request failed.
  The register convention is Free Pascal's and Delphi's own: the first three
  32-bit arguments in EAX, EDX and ECX, the rest on the stack, removed by
  the called routine. Pascal pushes stack arguments left to right and C
  right to left; no procedure here has more than one on the stack, so the
  two agree.

  Method point 0 evaluates the expression with the value passed; method
  point 1 sets the expression text when the value is a text. Event point 0
  brings each result (dkReal), event point 1 the kind of each failed
  evaluation (dkInteger: 0 syntax error, 1 any other error), on the calling
  thread, before the exported call returns.

  Floating point. Every evaluation runs under the calling thread's x87
  control word, which is as before after every call. A Free Pascal program
  starts with $1332 (invalid operation, division by zero and overflow
  unmasked): under it sqrt(-1) is error 1, not a NaN. The library never
  traps in the host.

  64-bit. The library follows the x87 control word there too, and gives the
  32-bit library's bits under the same word. Both export sets use the
  platform's one convention, which Free Pascal's cdecl and register both
  mean there. Records are laid out naturally with 8-byte addresses (TData
  32 bytes, TDllData 16, TEventLink 24, THostRecord 32, TZeErrorInfo 24),
  and the user value
  is pointer-sized (PtrUInt). A host whose run-time library sets rounding or
  masks in MXCSR alone (Delphi's Win64 Math unit, by its documentation)
  calls ZeCopyMxcsrToX87 afterwards.

  The unit compiles in Free Pascal's default, objfpc and Delphi modes and
  keeps to syntax other Object Pascal compilers accept. }
unit zemath;

interface

{ Texts.
  A TDllData text (plain interface) is a plain zero-terminated text that the
  library copies: PAnsiChar('2*%1') or PAnsiChar(S) will do.

  A TData text (TData.StrValue, environment interface) is a text handle: it
  points at the first byte of a counted block
      [int32 count][uint32 length][bytes][0]
  so it is also a zero-terminated text; nil is the empty text; a count of -1
  marks a constant that is never counted or freed.
    - A PAnsiChar constant is not such a block: the library would read a
      count and a length from the 8 bytes before it. Stored into a TData it
      is misread: a syntax error at best, a crash at worst.
    - A live AnsiString has the same header on i386 (count at -8, length at
      -4), so ZeTextOf(S) (that is, PAnsiChar(Pointer(S)): nil for '') is a
      valid text for a record the host owns, such as the value of
      _ze_doWork: the library copies it and never changes its count. Not
      PAnsiChar(S): for '' that points at a lone #0, which is no block.
      On 64-bit the AnsiString header is two 8-byte fields, which the
      library would misread: there ZeTextOf(S) is a copy made by ZeNewText.
      Either way, end it with ZeFreeTextOf once the call has returned (on
      i386 that does nothing).
    - A text that a host procedure stores into one of the library's records
      (the TData of an environment event procedure, or of a link handler)
      is handed over: the library frees it like its own. It must come from
      the library's allocator, malloc on Linux and
      HeapAlloc(GetProcessHeap, 0, size) on Windows: make it with
      ZeNewText, or store a constant (count -1). An AnsiString's block
      comes from Free Pascal's heap and must never be handed over.
  A ZeNewText block that is not handed over is freed with ZeFreeText. }

const
  { Value kinds (TData.Kind bits 0-6, TDllData.Kind). }
  dkNone = 0;     { no value }
  dkInteger = 1;  { IntValue; ValuePtr -> LongInt }
  dkString = 2;   { StrValue; ValuePtr -> zero-terminated text }
  dkReal = 7;     { RealValue; ValuePtr -> Double }
  dkArray = 13;   { the address of an array accessor (see TData) }
  dkMatrix = 16;  { the address of a matrix accessor (see TData) }
  dkForward = $80; { set by an environment host procedure: pass the value on
                     to the link in NextLink (the flag is then cleared) }

  { SEH exception codes the Windows library raises for exhausted memory and
    for any other internal failure. }
  ZEMATH_EXCEPTION_NO_MEMORY = $E05A4D01;
  ZEMATH_EXCEPTION_INTERNAL = $E05A4D02;

{$IFDEF MSWINDOWS}
  ZemathLibrary = 'zemath.dll';
  ZemathLibraryFile = 'zemath.dll';
{$ELSE}
  ZemathLibrary = 'zemath';             { the name the linker takes: -lzemath }
  ZemathLibraryFile = 'libzemath.so.1'; { the SONAME: the file LoadZemath opens }
{$ENDIF}

{$IFDEF CPUX86_64}
  {$DEFINE ZEMATH_64}
{$ENDIF}
{$IFDEF CPUX64}
  {$DEFINE ZEMATH_64}
{$ENDIF}

type
{$IFNDEF FPC}
  PtrUInt = NativeUInt;
{$ENDIF}
  PData = ^TData;
  PDllData = ^TDllData;
  PEventLink = ^TEventLink;
  PHostRecord = ^THostRecord;

  { A link's handler: the target, the value's address and the index. }
  TLinkHandler = procedure(Target: Pointer; Value: PData; Index: Word); register;

  { One layout for both widths: packed on i386, where every field already
    sits at its natural place, and naturally aligned on x86-64, as C lays
    the records out. Addresses take their own size, TDllData's pad fills up
    to its address, and on i386 TData spells out the words that widen its
    two addresses to 8 bytes. }
{$IFDEF ZEMATH_64}
  {$IFDEF FPC}{$PACKRECORDS C}{$ELSE}{$ALIGN 8}{$ENDIF}
{$ENDIF}
  TEventLink = {$IFNDEF ZEMATH_64}packed{$ENDIF} record
    Handler: TLinkHandler; { connected when set }
    Target: Pointer;
    Index: Word;
    Unused: array[0..5] of Byte;
  end;

  { The typed value of the environment interface: 32 bytes on either width.
    Only the field of the kind has meaning. }
  TData = {$IFNDEF ZEMATH_64}packed{$ENDIF} record
    Kind: Byte; { kind in bits 0-6, dkForward in bit 7 }
    Pad1: array[0..2] of Byte;
    IntValue: LongInt;   { dkInteger; i386: the accessor address of dkArray, dkMatrix }
    StrValue: PAnsiChar; { dkString: a text handle (see Texts), nil when empty }
{$IFNDEF ZEMATH_64}
    Pad2: LongWord;
{$ENDIF}
    RealValue: Double;    { dkReal; x86-64: its 8 bytes hold the accessor address }
    NextLink: PEventLink; { read only when dkForward is set }
{$IFNDEF ZEMATH_64}
    Pad3: LongWord;
{$ENDIF}
  end;

  { The flat record of the plain interface. }
  TDllData = {$IFNDEF ZEMATH_64}packed{$ENDIF} record
    Kind: Byte;
    Pad: array[0..SizeOf(Pointer) - 2] of Byte; { ignored when read; zero when the library fills it }
    ValuePtr: Pointer; { LongInt for dkInteger, zero-terminated text for
                         dkString, Double for dkReal; nil otherwise }
  end;

  { Host procedures: the value's address, the point index (0 to 65535) and
    the host's user value. The library never calls a data procedure, but
    keeps it. }
  TPlainHostProc = procedure(Data: PDllData; Index: LongWord; UserValue: PtrUInt); cdecl;
  TEnvHostProc = procedure(Data: PData; Index: LongWord; UserValue: PtrUInt); register;

  { What one _ze_DllInit hands over; its address is the handle for the later
    calls of that initialisation. }
  THostRecord = {$IFNDEF ZEMATH_64}packed{$ENDIF} record
    UserValue: PtrUInt;
    EventProc: TEnvHostProc;
    DataProc: TEnvHostProc;
    Project: Pointer;
  end;

{ Each record's size on either width: TData 32 bytes, the others in units
  of an address (4 bytes, 8 on x86-64). }
{$IFDEF ZEMATH_64}
{$IF SizeOf(Pointer) <> 8}
  {$MESSAGE ERROR 'a 64-bit zemath has 8-byte addresses'}
{$IFEND}
{$ELSE}
{$IF SizeOf(Pointer) <> 4}
  {$MESSAGE ERROR 'zemath is a 32-bit library'}
{$IFEND}
{$ENDIF}
{$IF SizeOf(TEventLink) <> 2 * SizeOf(Pointer) + 8}
  {$MESSAGE ERROR 'TEventLink must be 16 bytes (24 on x86-64)'}
{$IFEND}
{$IF SizeOf(TData) <> 32}
  {$MESSAGE ERROR 'TData must be 32 bytes'}
{$IFEND}
{$IF SizeOf(TDllData) <> 2 * SizeOf(Pointer)}
  {$MESSAGE ERROR 'TDllData must be 8 bytes (16 on x86-64)'}
{$IFEND}
{$IF SizeOf(THostRecord) <> 4 * SizeOf(Pointer)}
  {$MESSAGE ERROR 'THostRecord must be 16 bytes (32 on x86-64)'}
{$IFEND}

{ The error details of a project's last request that evaluated, set before
  its result or error event fires (zemath.h, "Error details", tells every
  case). After a completed request, and before any: Kind -1, Code 0,
  Position 0, Reason ''. }
type
  PZeErrorInfo = ^TZeErrorInfo;
  TZeErrorInfo = {$IFNDEF ZEMATH_64}packed{$ENDIF} record
    Kind: LongInt;     { -1 completed or none yet, 0 syntax error, 1 any other error }
    Code: LongInt;     { the code of the failure: 34 syntax, 10 no data, a fault's code, ... }
    Position: LongInt; { 1-based start of the token at which the evaluation stopped }
    Reason: PAnsiChar; { a constant text, never nil: '' when completed }
  end;

const
  { Codes of the failures that no error object of the library's describes. }
  ZEMATH_CODE_HOST_EXCEPTION = 240;  { host code threw something else }
  ZEMATH_CODE_REFUSED_REQUEST = 241; { a request from inside the evaluation }

{$IF SizeOf(TZeErrorInfo) <> 2 * SizeOf(Pointer) + 8}
  {$MESSAGE ERROR 'TZeErrorInfo must be 16 bytes (24 on x86-64)'}
{$IFEND}

{ The exports. Only the low 16 bits of a point index count.
  DllInit: creates the plain project; a second call starts a new one.
  doWork: calls method point Index with the record, which is only read.
  GetVar: reads variable point Index into the record (there are none: the
    host gets its own kind back with the address of a copy of its value).
  _ze_DllInit: creates a project with its own host record; Host receives it.
  _ze_doWork, _ze_GetVar: the same as doWork, GetVar, for Host's project,
    with the host's TData, which the handlers work on in place.
  _ze_PointsInfo: the point-list texts (event names, method names, two
    absent ones: nil), CR LF between names, valid while the library is loaded.
  _ze_Icon: the icon, an HICON on Windows, the .ico data on Linux; nil if none.
  zeErrorInfo: the error details of Host's project (nil: the plain one). }
{$IFDEF ZEMATH_RUNTIME}
type
  TDllInitExport = procedure(EventProc, DataProc: TPlainHostProc; UserValue: PtrUInt); cdecl;
  TDoWorkExport = procedure(Data: PDllData; Index: LongWord); cdecl;
  TGetVarExport = procedure(Data: PDllData; Index: LongWord); cdecl;
  TZeDllInitExport = procedure(EventProc, DataProc: TEnvHostProc; UserValue: PtrUInt;
    var Host: PHostRecord); register;
  TZeDoWorkExport = procedure(Value: PData; Index: LongWord; Host: PHostRecord); register;
  TZeGetVarExport = procedure(Value: PData; Index: LongWord; Host: PHostRecord); register;
  TZePointsInfoExport = procedure(var Str1, Str2, Str3, Str4: PAnsiChar); register;
  TZeIconExport = procedure(var Icon: Pointer); register;
  TZeErrorInfoExport = procedure(Host: PHostRecord; var Info: TZeErrorInfo); cdecl;

var
  DllInit: TDllInitExport;
  doWork: TDoWorkExport;
  GetVar: TGetVarExport;
  _ze_DllInit: TZeDllInitExport;
  _ze_doWork: TZeDoWorkExport;
  _ze_GetVar: TZeGetVarExport;
  _ze_PointsInfo: TZePointsInfoExport;
  _ze_Icon: TZeIconExport;
  zeErrorInfo: TZeErrorInfoExport;
  { Why the last LoadZemath failed; '' after a success. For a file that
    cannot be loaded it is 'cannot load ' and the system's reason: the text
    of dlerror on Linux ('libzemath.so.1: cannot open shared object file:
    No such file or directory'), the path, the system's message and the
    error code on Windows ('zemath.dll: The specified module could not be
    found. (error 126)'). }
  ZemathLoadError: AnsiString;

{ Loads the library at Path (ZemathLibraryFile, which the system's search
  finds, or a full path) and resolves the nine exports. On Linux, when
  ZemathLibraryFile itself cannot be loaded, libzemath.so (the development
  link) is tried next. False, with every export nil and the reason in
  ZemathLoadError, if the library cannot be loaded or lacks an export. A
  loaded library is unloaded first. }
function LoadZemath(const Path: AnsiString): Boolean;
{ Unloads the library, if loaded, and sets every export to nil. }
procedure UnloadZemath;
{$ELSE}
procedure DllInit(EventProc, DataProc: TPlainHostProc; UserValue: PtrUInt); cdecl;
  external ZemathLibrary name 'DllInit';
procedure doWork(Data: PDllData; Index: LongWord); cdecl;
  external ZemathLibrary name 'doWork';
procedure GetVar(Data: PDllData; Index: LongWord); cdecl;
  external ZemathLibrary name 'GetVar';
procedure _ze_DllInit(EventProc, DataProc: TEnvHostProc; UserValue: PtrUInt;
  var Host: PHostRecord); register; external ZemathLibrary name '_ze_DllInit';
procedure _ze_doWork(Value: PData; Index: LongWord; Host: PHostRecord); register;
  external ZemathLibrary name '_ze_doWork';
procedure _ze_GetVar(Value: PData; Index: LongWord; Host: PHostRecord); register;
  external ZemathLibrary name '_ze_GetVar';
procedure _ze_PointsInfo(var Str1, Str2, Str3, Str4: PAnsiChar); register;
  external ZemathLibrary name '_ze_PointsInfo';
procedure _ze_Icon(var Icon: Pointer); register;
  external ZemathLibrary name '_ze_Icon';
procedure zeErrorInfo(Host: PHostRecord; var Info: TZeErrorInfo); cdecl;
  external ZemathLibrary name 'zeErrorInfo';
{$ENDIF}

{ A text block of the library's layout and allocator with count 1 holding
  S, for a host procedure to store into a library record; nil for ''. }
function ZeNewText(const S: AnsiString): PAnsiChar;
{ Frees a ZeNewText block that was not handed over; nil is ignored. }
procedure ZeFreeText(Text: PAnsiChar);
{ A text handle of S for a record the host owns (see Texts): on i386 the
  handle of the live AnsiString, valid while S is; on 64-bit a ZeNewText
  copy. Ended by ZeFreeTextOf once the call that reads it has returned. }
function ZeTextOf(const S: AnsiString): PAnsiChar;
procedure ZeFreeTextOf(Text: PAnsiChar);
{$IFDEF ZEMATH_64}
{ Copies MXCSR's rounding mode and exception masks into the calling
  thread's x87 control word, which the library follows, keeping its
  precision; x87 exception flags that the new word unmasks are cleared
  first. For a host that sets its settings in MXCSR alone: call it once
  after each change. }
procedure ZeCopyMxcsrToX87;
{$ENDIF}

implementation

{$IFDEF ZEMATH_RUNTIME}
{$IFDEF FPC}
uses dynlibs;
{$ELSE}
uses Windows;
{$ENDIF}
{$ENDIF}

{ The library's allocator. }
{$IFDEF MSWINDOWS}
function GetProcessHeap: Pointer; stdcall; external 'kernel32.dll' name 'GetProcessHeap';
function HeapAlloc(Heap: Pointer; Flags: LongWord; Bytes: PtrUInt): Pointer; stdcall;
  external 'kernel32.dll' name 'HeapAlloc';
function HeapFree(Heap: Pointer; Flags: LongWord; Block: Pointer): LongBool; stdcall;
  external 'kernel32.dll' name 'HeapFree';

function AllocBlock(Bytes: PtrUInt): Pointer;
begin
  AllocBlock := HeapAlloc(GetProcessHeap, 0, Bytes);
end;

procedure FreeBlock(Block: Pointer);
begin
  HeapFree(GetProcessHeap, 0, Block);
end;
{$ELSE}
function malloc(Bytes: PtrUInt): Pointer; cdecl; external 'c' name 'malloc';
procedure free(Block: Pointer); cdecl; external 'c' name 'free';

function AllocBlock(Bytes: PtrUInt): Pointer;
begin
  AllocBlock := malloc(Bytes);
end;

procedure FreeBlock(Block: Pointer);
begin
  free(Block);
end;
{$ENDIF}

type
  { The 8 bytes before a text handle. }
  PTextHeader = ^TTextHeader;
  TTextHeader = packed record
    Count: LongInt;
    Length: LongWord;
  end;

{ The bytes are copied one by one: Free Pascal's Move may use x87 or MMX
  registers, and a host procedure runs under whatever control word its
  host has set for the library. }
function ZeNewText(const S: AnsiString): PAnsiChar;
var
  Header: PTextHeader;
  Text: PAnsiChar;
  I: Integer;
begin
  ZeNewText := nil;
  if Length(S) = 0 then Exit;
  Header := AllocBlock(SizeOf(TTextHeader) + PtrUInt(Length(S)) + 1);
  if Header = nil then RunError(203); { heap overflow, as New would report }
  Header^.Count := 1;
  Header^.Length := Length(S);
  Text := PAnsiChar(Header) + SizeOf(TTextHeader);
  for I := 1 to Length(S) do Text[I - 1] := S[I];
  Text[Length(S)] := #0;
  ZeNewText := Text;
end;

procedure ZeFreeText(Text: PAnsiChar);
begin
  if Text <> nil then FreeBlock(Text - SizeOf(TTextHeader));
end;

{$IFDEF ZEMATH_64}
function ZeTextOf(const S: AnsiString): PAnsiChar;
begin
  ZeTextOf := ZeNewText(S);
end;

procedure ZeFreeTextOf(Text: PAnsiChar);
begin
  ZeFreeText(Text);
end;

{$IFDEF FPC}{$ASMMODE INTEL}{$ENDIF}
procedure ZeCopyMxcsrToX87; assembler;
var
  Mxcsr: LongWord;
  CW, SW: Word;
asm
  stmxcsr Mxcsr
  fnstcw CW
  fnstsw SW
  { MXCSR: masks in bits 7-12, rounding in bits 13-14; the x87 word has
    them in bits 0-5 and 10-11, in the same order and encoding. }
  mov eax, Mxcsr
  mov ecx, eax
  shr eax, 7
  and eax, $3F
  shr ecx, 3
  and ecx, $0C00
  or eax, ecx
  movzx ecx, CW
  and ecx, $F3C0
  or eax, ecx
  mov CW, ax
  { A flag up that the new word unmasks would fail the next request. }
  not eax
  movzx ecx, SW
  and ecx, eax
  and ecx, $3F
  jz @load
  fnclex
@load:
  fldcw CW
end;
{$ELSE}
function ZeTextOf(const S: AnsiString): PAnsiChar;
begin
  ZeTextOf := PAnsiChar(Pointer(S));
end;

procedure ZeFreeTextOf(Text: PAnsiChar);
begin
end;
{$ENDIF}

{$IFDEF ZEMATH_RUNTIME}
var
  Module: {$IFDEF FPC}TLibHandle{$ELSE}HMODULE{$ENDIF};

{$IFDEF MSWINDOWS}
function GetLastError: LongWord; stdcall; external 'kernel32.dll' name 'GetLastError';
function FormatMessageA(Flags: LongWord; Source: Pointer; MessageId, LanguageId: LongWord;
  Buffer: PAnsiChar; Size: LongWord; Arguments: Pointer): LongWord; stdcall;
  external 'kernel32.dll' name 'FormatMessageA';

{ The file, the system's message for the last error and its code. The
  message is taken without its insert handling, which would read arguments
  for the "%1" that some messages hold for the file. }
function LoadFailure(const Path: AnsiString): AnsiString;
const
  FORMAT_MESSAGE_IGNORE_INSERTS = $200;
  FORMAT_MESSAGE_FROM_SYSTEM = $1000;
var
  Code, N: LongWord;
  Text: array[0..511] of AnsiChar;
  Msg, Named: AnsiString;
  At: Integer;
  CodeText: string[11];
begin
  Code := GetLastError;
  N := FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM or FORMAT_MESSAGE_IGNORE_INSERTS, nil, Code, 0,
    @Text[0], SizeOf(Text), nil);
  { System messages end with CR LF. }
  while (N > 0) and (Text[N - 1] in [#10, #13, ' ']) do Dec(N);
  SetString(Msg, PAnsiChar(@Text[0]), N);
  Named := '';
  At := Pos('%1', Msg);
  while At > 0 do
  begin
    Named := Named + Copy(Msg, 1, At - 1) + Path;
    Delete(Msg, 1, At + 1);
    At := Pos('%1', Msg);
  end;
  Named := Named + Msg;
  Str(Code, CodeText);
  if Named <> '' then Named := ': ' + Named;
  LoadFailure := Path + Named + ' (error ' + AnsiString(CodeText) + ')';
end;
{$ELSE}
{ dlerror's text, which names the file. }
function LoadFailure(const Path: AnsiString): AnsiString;
var
  Reason: AnsiString;
begin
  Reason := AnsiString(GetLoadErrorStr);
  if Reason = '' then Reason := Path;
  LoadFailure := Reason;
end;
{$ENDIF}

{ Loads Path into Module; False, with the system's reason, if it cannot. }
function OpenLibrary(const Path: AnsiString; var Reason: AnsiString): Boolean;
begin
{$IFDEF FPC}
  Module := LoadLibrary(Path);
{$ELSE}
  Module := LoadLibraryA(PAnsiChar(Path));
{$ENDIF}
  OpenLibrary := Module <> 0;
  if Module = 0 then Reason := LoadFailure(Path);
end;

procedure ClearExports;
begin
  DllInit := nil;
  doWork := nil;
  GetVar := nil;
  _ze_DllInit := nil;
  _ze_doWork := nil;
  _ze_GetVar := nil;
  _ze_PointsInfo := nil;
  _ze_Icon := nil;
  zeErrorInfo := nil;
end;

procedure UnloadZemath;
begin
  ClearExports;
  if Module <> 0 then
  begin
{$IFDEF FPC}
    UnloadLibrary(Module);
{$ELSE}
    FreeLibrary(Module);
{$ENDIF}
    Module := 0;
  end;
end;

function LoadZemath(const Path: AnsiString): Boolean;
const
  Names: array[0..8] of PAnsiChar = ('DllInit', 'doWork', 'GetVar', '_ze_DllInit',
    '_ze_doWork', '_ze_GetVar', '_ze_PointsInfo', '_ze_Icon', 'zeErrorInfo');
var
  Found: array[0..8] of Pointer;
  I: Integer;
  Loaded, Reason: AnsiString;
begin
  LoadZemath := False;
  UnloadZemath;
  Loaded := Path;
  if not OpenLibrary(Loaded, Reason) then
  begin
    ZemathLoadError := 'cannot load ' + Reason;
{$IFNDEF MSWINDOWS}
    if Path = ZemathLibraryFile then
    begin
      Loaded := 'libzemath.so';
      if not OpenLibrary(Loaded, Reason) then ZemathLoadError := ZemathLoadError + '; ' + Reason;
    end;
{$ENDIF}
    if Module = 0 then Exit;
  end;
  for I := 0 to 8 do
  begin
{$IFDEF FPC}
    Found[I] := GetProcedureAddress(Module, AnsiString(Names[I]));
{$ELSE}
    Found[I] := GetProcAddress(Module, Names[I]);
{$ENDIF}
    if Found[I] = nil then
    begin
      ZemathLoadError := Loaded + ' has no export ' + AnsiString(Names[I]);
      UnloadZemath;
      Exit;
    end;
  end;
  DllInit := TDllInitExport(Found[0]);
  doWork := TDoWorkExport(Found[1]);
  GetVar := TGetVarExport(Found[2]);
  _ze_DllInit := TZeDllInitExport(Found[3]);
  _ze_doWork := TZeDoWorkExport(Found[4]);
  _ze_GetVar := TZeGetVarExport(Found[5]);
  _ze_PointsInfo := TZePointsInfoExport(Found[6]);
  _ze_Icon := TZeIconExport(Found[7]);
  zeErrorInfo := TZeErrorInfoExport(Found[8]);
  ZemathLoadError := '';
  LoadZemath := True;
end;
{$ENDIF}

end.
