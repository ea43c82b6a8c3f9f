/* The point-list texts that come with the library, one point name per line,
 * CR LF between lines. Read by the resource script (Windows) and by the
 * embedded resource table (Linux), so both builds carry the same bytes.
 * Only macros here: windres preprocesses this file too. */
#ifndef ZEMATH_POINT_TEXTS_H
#define ZEMATH_POINT_TEXTS_H

/* "Str1": the event points, in index order. */
#define ZEMATH_STR1_TEXT "Result\r\nError"
/* "Str2": the method points, in index order; the project connects the first
 * two, so there must be at least two lines. */
#define ZEMATH_STR2_TEXT "Calculate\r\nChangeExpression"

#endif
