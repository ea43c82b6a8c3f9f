// Argument references: "%0" (the last result), the plain "%n" read once per
// evaluation through the argument's data link, and the indexed forms "%n(i)",
// "%n[i]" and "%n[i, j]". What the links and the accessor entries run is host
// code: it runs under the caller's own control word.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#include "calc/argref.h"

#include "calc/parsing.h"
#include "core/accessor.h"
#include "core/data_ops.h"
#include "platform/number_text.h"
#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath {
namespace {

// The index record of the query and item forms: dkReal holding i, unrounded.
void MakeIndexRecord(TData& record, const double& i) {
  record.Kind = dkReal;
  CopyReal(record.RealValue, i);
}

// A matrix index: the low 32 bits of i rounded in the caller's rounding mode.
int32_t CellIndex(const FpuSession& fpu, const double& i) {
  int64_t n = RoundToInt64(fpu, fpu.Load(i));
  return static_cast<int32_t>(static_cast<uint32_t>(n));
}

// The evaluation's own records (Evaluation::DataRecords), made when first
// needed.
Evaluation::Records& Records(TZEMathParse& e) {
  std::optional<Evaluation::Records>& records = e.Running->DataRecords;
  return records ? *records : records.emplace();
}

// A record of the evaluation's own, new for each request.
TData& Fresh(TData& record) {
  record = TData();
  return record;
}

// Each of these calls out of the element, under the caller's control word.
void FetchPlain(TZEMathParse& e, const TEventLink& link, TData& out) {
  Fpu(e).CallHost([&] { out = FetchDataOr(e.InData, link); });
}

void FetchIndexed(TZEMathParse& e, TData& record, const TEventLink& link) {
  Fpu(e).CallHost([&] { FetchData(record, link); });
}

const TArrayAccessor* FetchArrayOf(TZEMathParse& e, const TEventLink& link) {
  const TArrayAccessor* acc;
  Fpu(e).CallHost([&] { acc = FetchArray(link); });
  return acc;
}

const TMatrixAccessor* FetchMatrixOf(TZEMathParse& e, const TEventLink& link) {
  const TMatrixAccessor* acc;
  Fpu(e).CallHost([&] { acc = FetchMatrix(link); });
  return acc;
}

bool GetItem(TZEMathParse& e, const TArrayAccessor& acc, TData& index, TData& out) {
  bool found;
  Fpu(e).CallHost([&] { found = acc.GetItem(acc.Context, &index, &out) != 0; });  // only AL counts
  return found;
}

void GetCell(TZEMathParse& e, const TMatrixAccessor& acc, int32_t x, int32_t y, TData& out) {
  Fpu(e).CallHost([&] { acc.GetCell(acc.Context, x, y, &out); });
}

// matrix -> "%" n "[" sum "," sum "]", entered on the ",". The matrix is
// asked for before the second index is read.
TTok ParseMatrixForm(TZEMathParse& e, const TEventLink& link, const double& i, double& result) {
  const TMatrixAccessor* acc = FetchMatrixOf(e, link);
  if (!acc) FailNoData(e, "no matrix for this argument");
  double j;
  Expect(e, ParseSum(e, j), ']');
  int32_t x = CellIndex(Fpu(e), i);
  int32_t y = CellIndex(Fpu(e), j);
  TData& out = Fresh(Records(e).Reply);
  GetCell(e, *acc, x, y, out);
  if (out.Kind == dkNone) FailNoData(e, "no value for this cell");
  DataToReal(Fpu(e), out, result);
  return NextToken(e);
}

// bracket -> "%" n "[" sum ( "]" | "," sum "]" ), entered on the "[". The item
// form evaluates its index, then asks for the array, then checks the "]".
TTok ParseBracketForm(TZEMathParse& e, const TEventLink& link, double& result) {
  double i;
  TTok t = ParseSum(e, i);
  if (t == TokenOf(',')) return ParseMatrixForm(e, link, i, result);
  const TArrayAccessor* acc = FetchArrayOf(e, link);
  if (!acc) FailNoData(e, "no array for this argument");
  Expect(e, t, ']');
  TData& index = Fresh(Records(e).Query);
  MakeIndexRecord(index, i);
  TData& out = Fresh(Records(e).Reply);
  if (!GetItem(e, *acc, index, out)) FailNoData(e, "no value for this item");
  DataToReal(Fpu(e), out, result);  // an item left at dkNone reads as 0
  return NextToken(e);
}

// query -> "%" n "(" sum ")", entered on the "(". The ")" is checked before
// the request goes out; the link answers in the index record itself.
TTok ParseQueryForm(TZEMathParse& e, const TEventLink& link, double& result) {
  double i;
  Expect(e, ParseSum(e, i), ')');
  TData& record = Fresh(Records(e).Query);
  MakeIndexRecord(record, i);
  FetchIndexed(e, record, link);
  if (record.Kind == dkNone) FailNoData(e, "no value for this index");
  DataToReal(Fpu(e), record, result);
  return NextToken(e);
}

}  // namespace

// The plain form's read through a connected link: a call out of the element.
void ReadConnected(TZEMathParse& e, size_t k, double& result) {
  TEventLink link = e.ArgLinks[k];  // a copy: host code may change the array
  TData& out = Fresh(Records(e).Reply);
  FetchPlain(e, link, out);
  DataToReal(Fpu(e), out, result);
}

// The indexed forms take a copy of the link record as it is when the
// reference is read, before their index runs any host code.
TTok ParseIndexedForm(TZEMathParse& e, size_t k, TTok t, double& result) {
  TEventLink link = e.ArgLinks[k];
  return t == TokenOf('[') ? ParseBracketForm(e, link, result) : ParseQueryForm(e, link, result);
}

}  // namespace zemath
