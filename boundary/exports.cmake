# The library's exports by their plain names: the one list from which the
# DLL's .def, the shared object's version script and the export test's
# expected names are made. include/zemath.h declares them, the two export
# sets' files and boundary/error_info.cpp define them, and host/library.cpp
# resolves them.
set(ZEMATH_EXPORTS DllInit doWork GetVar _ze_DllInit _ze_doWork _ze_GetVar _ze_PointsInfo _ze_Icon zeErrorInfo)
