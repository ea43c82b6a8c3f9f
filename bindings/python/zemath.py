"""zemath from Python: the x86-64 library through ctypes, one call per evaluation.

    import zemath
    print(zemath.evaluate("2*%1 + 1", 4))   # 9.0; a failure raises zemath.Error

evaluate(text, value=None) sets the expression text, evaluates it with value
(what %1 reads: None, an int, a float or a str) and returns the result as a
float, or raises zemath.Error with the error details: kind (0 syntax error,
1 any other), code, position (the 1-based place in the text where the
evaluation stopped) and reason. Each Evaluator is a project of the library's
environment interface; the module's evaluate() uses one made on first use.
A project may be driven by one thread at a time, and the library keeps it
until the process ends.

The library is found relative to this file in an unpacked archive or an
installed tree, share/zemath/examples/zemath.py: lib/libzemath.so.1 on Linux,
bin/zemath.dll on Win64; or give its path to Evaluator(path).
"""

import ctypes
import os
import struct

__all__ = ["Error", "Evaluator", "evaluate", "library_path"]

# Value kinds.
_DK_NONE, _DK_INTEGER, _DK_STRING, _DK_REAL = 0, 1, 2, 7


class _Data(ctypes.Structure):
    """TData, the environment interface's 32-byte value (x86-64 layout)."""

    _fields_ = [
        ("Kind", ctypes.c_uint8),
        ("Pad1", ctypes.c_uint8 * 3),
        ("IntValue", ctypes.c_int32),
        ("StrValue", ctypes.c_void_p),
        ("RealValue", ctypes.c_double),
        ("NextLink", ctypes.c_void_p),
    ]


class _ErrorInfo(ctypes.Structure):
    """TZeErrorInfo: 24 bytes on x86-64, Reason at 16."""

    _fields_ = [
        ("Kind", ctypes.c_int32),
        ("Code", ctypes.c_int32),
        ("Position", ctypes.c_int32),
        ("Reason", ctypes.c_char_p),
    ]


# The host procedure: (TData*, point index, user value), in the platform's
# one convention, which both of the library's interfaces use on x86-64.
_HostProc = ctypes.CFUNCTYPE(None, ctypes.POINTER(_Data), ctypes.c_uint32, ctypes.c_size_t)

if struct.calcsize("P") != 8 or ctypes.sizeof(_Data) != 32 or ctypes.sizeof(_ErrorInfo) != 24:
    raise ImportError("zemath.py needs a 64-bit Python (the x86-64 library)")


class Error(Exception):
    """A failed evaluation, with the library's error details."""

    def __init__(self, kind, code, position, reason):
        super().__init__("error %d at %d: %s" % (kind, position, reason))
        self.kind, self.code, self.position, self.reason = kind, code, position, reason


def library_path():
    """The library of the archive or installed tree that holds this file."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, os.pardir)
    if os.name == "nt":
        return os.path.normpath(os.path.join(root, "bin", "zemath.dll"))
    return os.path.normpath(os.path.join(root, "lib", "libzemath.so.1"))


def _text_block(data):
    """A constant text block, [int32 count -1][uint32 length][bytes][0], and
    its handle, the address of the first byte; the library copies it."""
    block = ctypes.create_string_buffer(struct.pack("<iI", -1, len(data)) + data + b"\0")
    return block, ctypes.addressof(block) + 8


class Evaluator:
    """One project of the library: evaluate() sets its text and evaluates."""

    def __init__(self, path=None):
        self._lib = ctypes.CDLL(path or library_path())
        self._lib._ze_DllInit.argtypes = [_HostProc, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p)]
        self._lib._ze_doWork.argtypes = [ctypes.POINTER(_Data), ctypes.c_uint32, ctypes.c_void_p]
        self._lib.zeErrorInfo.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ErrorInfo)]
        # The library calls this procedure for as long as the project lives:
        # the object keeps it, so that ctypes does not free it.
        self._event = _HostProc(self._on_event)
        self._result = None
        self._host = ctypes.c_void_p()
        self._lib._ze_DllInit(self._event, None, 0, ctypes.byref(self._host))
        if not self._host.value:
            raise MemoryError("the library could not make a project")

    def _on_event(self, data, index, user_value):
        if index == 0 and data.contents.Kind == _DK_REAL:
            self._result = data.contents.RealValue

    def evaluate(self, text, value=None):
        """The result of text with value as %1, or zemath.Error."""
        data = text if isinstance(text, bytes) else text.encode("latin-1")
        block, handle = _text_block(data)
        expression = _Data(Kind=_DK_STRING, StrValue=handle)
        self._lib._ze_doWork(ctypes.byref(expression), 1, self._host)
        argument = _Data(Kind=_DK_NONE)
        if isinstance(value, int) and -(2**31) <= value < 2**31:
            argument = _Data(Kind=_DK_INTEGER, IntValue=value)
        elif isinstance(value, (int, float)):
            argument = _Data(Kind=_DK_REAL, RealValue=value)
        elif isinstance(value, (str, bytes)):
            value_data = value if isinstance(value, bytes) else value.encode("latin-1")
            value_block, argument_handle = _text_block(value_data)
            argument = _Data(Kind=_DK_STRING, StrValue=argument_handle)
        elif value is not None:
            raise TypeError("value must be None, an int, a float or a str, not %s" % type(value).__name__)
        self._result = None
        self._lib._ze_doWork(ctypes.byref(argument), 0, self._host)
        if self._result is not None:
            return self._result
        info = _ErrorInfo()
        self._lib.zeErrorInfo(self._host, ctypes.byref(info))
        raise Error(info.Kind, info.Code, info.Position, info.Reason.decode("latin-1"))


_default = None


def evaluate(text, value=None):
    """The result of text with value as %1, through one project for the
    module, made on first use with the library beside it."""
    global _default
    if _default is None:
        _default = Evaluator()
    return _default.evaluate(text, value)
