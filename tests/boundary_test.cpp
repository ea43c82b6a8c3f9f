// The boundary inside the library: line splitting, the boundary element's
// points, the flat-record conversions, the resource look-up and the project
// assembly, including the texts a build may lack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boundary/export_guard.h"
#include "boundary/flat.h"
#include "boundary/line_list.h"
#include "boundary/project.h"
#include "boundary/resource.h"
#include "boundary/zedll.h"
#include "core/link.h"
#include "core/text.h"
#include "platform/exception.h"
#include "platform/real_bits.h"

namespace zemath {
namespace {

// ---- Line splitting --------------------------------------------------------

TEST(LineSplit, CarriageReturnsEndLines) {
  struct Row {
    std::string text;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"x\r\ny", {"x", "y"}},
      {"x\r\ny\r\n", {"x", "y"}},  // no empty last line
      {"x\ny", {"x\ny"}},          // a lone LF is an ordinary character
      {"x\ry", {"x", "y"}},
      {"x\r\n\r\ny", {"x", "", "y"}},
      {"x\r\r\ny", {"x", "", "y"}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"\n", {"\n"}},
      {"x\r\n\n", {"x", "\n"}},  // the LF after CR LF opens a line of its own
      {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    EXPECT_EQ(SplitLines(row.text), row.lines);
  }
}

// ---- The boundary element --------------------------------------------------

struct Fired {
  void* target;
  TData* value;
  uint16_t index;
};
std::vector<Fired> fired;

void ZEMATH_REGISTER RecordFiring(void* target, TData* value, uint16_t index) {
  fired.push_back({target, value, index});
}

TEST(BoundaryElement, CreationInstallsTheStandardDispatcher) {
  LinkDispatcher = nullptr;  // restored by the element below
  TZEDLL boundary;
  EXPECT_EQ(LinkDispatcher, StandardDispatcher);
  EXPECT_EQ(boundary.EventNames.Count(), 0u);
  EXPECT_TRUE(boundary.EventLinks.empty());
  EXPECT_TRUE(boundary.VarLinks.empty());
  EXPECT_EQ(boundary.HostEventProc, nullptr);
}

TEST(BoundaryElement, PointListsSizeTheLinkArrays) {
  TZEDLL boundary;
  boundary.SetEventPointNames("a\r\nb\r\nc");
  boundary.SetUnusedNames("a\r\nb\r\nc");
  EXPECT_TRUE(boundary.EventLinks.empty());
  EXPECT_TRUE(boundary.VarLinks.empty());

  boundary.SetMethodNames("m0\r\nm1\r\nm2");
  ASSERT_EQ(boundary.EventLinks.size(), 3u);
  for (const TEventLink& link : boundary.EventLinks) EXPECT_FALSE(IsConnected(link));
  boundary.SetMethodNames("only\n one");  // the list is emptied first
  EXPECT_EQ(boundary.EventNames.Count(), 1u);
  EXPECT_EQ(boundary.EventLinks.size(), 1u);

  boundary.SetVarNames("v0\rv1");
  EXPECT_EQ(boundary.VarNames.Count(), 2u);
  EXPECT_EQ(boundary.VarLinks.size(), 2u);
}

TEST(BoundaryElement, RunMethodFiresByTheLowSixteenBits) {
  TZEDLL boundary;
  boundary.SetMethodNames("m0\r\nm1");
  int target;
  boundary.EventLinks[0] = MakeLink(RecordFiring, &target, 0);
  boundary.EventLinks[1] = MakeLink(RecordFiring, &target, 1);
  fired.clear();
  TData value;
  const uint32_t ignored[] = {2, 65535, 0xFFFFFFFF};
  for (uint32_t index : ignored) boundary.RunMethod(value, index);
  EXPECT_TRUE(fired.empty());
  boundary.RunMethod(value, 65536);
  boundary.RunMethod(value, 0x10001);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].index, 0);
  EXPECT_EQ(fired[0].value, &value);  // the caller's own record
  EXPECT_EQ(fired[1].index, 1);
}

TEST(BoundaryElement, ReadVarWithoutVariablePointsLeavesTheValue) {
  TZEDLL boundary;
  TData value;
  value.Kind = dkInteger;
  value.IntValue = 7;
  for (uint32_t index : {0u, 1u, 65536u}) boundary.ReadVar(value, index);
  EXPECT_EQ(value.Kind, dkInteger);
  EXPECT_EQ(value.IntValue, 7);

  // With a variable point whose link is unconnected, the answer is dkNone.
  boundary.SetVarNames("v0");
  boundary.ReadVar(value, 0);
  EXPECT_EQ(value.Kind, dkNone);
  EXPECT_EQ(value.IntValue, 7);
}

struct HostCall {
  TData* value;
  uint32_t index;
  void* context;
};
std::vector<HostCall> hostCalls;
void RecordHost(TData* value, uint32_t index, void* context) { hostCalls.push_back({value, index, context}); }

TEST(BoundaryElement, PassToHostHandsOnValueIndexAndContext) {
  TZEDLL boundary;
  int context;
  boundary.HostContext = &context;
  boundary.HostEventProc = RecordHost;
  hostCalls.clear();
  TData value;
  FireLink(MakeLink(TZEDLL::PassToHost, &boundary, 1), value);
  ASSERT_EQ(hostCalls.size(), 1u);
  EXPECT_EQ(hostCalls[0].value, &value);
  EXPECT_EQ(hostCalls[0].index, 1u);
  EXPECT_EQ(hostCalls[0].context, &context);

  boundary.HostEventProc = nullptr;  // nothing installed: nothing delivered
  FireLink(MakeLink(TZEDLL::PassToHost, &boundary, 0), value);
  EXPECT_EQ(hostCalls.size(), 1u);
}

// ---- Flat records ----------------------------------------------------------

TEST(FlatRecord, FromFlatCopiesTheValue) {
  int32_t n = -5;
  uint64_t snan = 0x7FF0000000000001ull;  // a signalling NaN must arrive untouched
  char text[] = "2*%1";
  TData value;

  FlatToData({dkInteger, {}, &n}, value);
  EXPECT_EQ(value.Kind, dkInteger);
  EXPECT_EQ(value.IntValue, -5);

  FlatToData({dkReal, {}, &snan}, value);
  EXPECT_EQ(value.Kind, dkReal);
  EXPECT_EQ(RealBits(value.RealValue), snan);

  FlatToData({dkString, {}, text}, value);
  EXPECT_EQ(value.Kind, dkString);
  EXPECT_NE(value.StrValue, text);
  EXPECT_EQ(text::View(value.StrValue), "2*%1");
  EXPECT_EQ(text::RefCount(value.StrValue), 1);

  FlatToData({dkString, {}, nullptr}, value);
  EXPECT_EQ(value.StrValue, nullptr);  // the empty text

  // Other kinds read nothing from ValuePtr. The conversion is inline: GCC,
  // seeing the address constant here, warns of the reads the kinds never
  // reach.
  void* unreadable = reinterpret_cast<void*>(uintptr_t{1});
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
  for (uint8_t kind : {uint8_t{dkNone}, uint8_t{dkArray}, uint8_t{dkMatrix}, uint8_t{0x81}, uint8_t{5}}) {
    FlatToData({kind, {}, unreadable}, value);
    EXPECT_EQ(value.Kind, kind);
  }
#pragma GCC diagnostic pop
}

TEST(FlatRecord, ToFlatPointsIntoTheValue) {
  TData value;
  value.Kind = dkInteger;
  TDllData flat = DataToFlat(value);
  EXPECT_EQ(flat.Kind, dkInteger);
  EXPECT_EQ(flat.ValuePtr, &value.IntValue);
  for (uint8_t b : flat.Pad) EXPECT_EQ(b, 0);

  value.Kind = dkReal;
  EXPECT_EQ(DataToFlat(value).ValuePtr, &value.RealValue);

  value.Kind = dkString;
  const char* empty = static_cast<const char*>(DataToFlat(value).ValuePtr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(*empty, '\0');
  value.StrValue = text::New("abc");
  EXPECT_EQ(DataToFlat(value).ValuePtr, value.StrValue);

  for (uint8_t kind : {uint8_t{dkNone}, uint8_t{dkArray}, uint8_t{0x81}}) {
    value.Kind = kind;
    EXPECT_EQ(DataToFlat(value).ValuePtr, nullptr) << int(kind);
  }
}

// ---- Resource look-up ------------------------------------------------------

TEST(Resources, TextsAndIconByName) {
  const char* str2 = ResourceText("Str2");
  ASSERT_NE(str2, nullptr);
  EXPECT_GE(SplitLines(str2).size(), 2u);
  EXPECT_NE(ResourceText("Str1"), nullptr);
  EXPECT_EQ(ResourceText("STR2"), str2);  // names match regardless of case
  EXPECT_EQ(ResourceText("str2"), str2);
  EXPECT_NE(ResourceIcon("ZELM"), nullptr);
  EXPECT_NE(ResourceIcon("zelm"), nullptr);
}

// What a build without these resources gives: every look-up comes back null.
TEST(Resources, AbsentNamesGiveNull) {
  for (const char* name : {"", "Str3", "Str", "Str22", "ZELM"}) EXPECT_EQ(ResourceText(name), nullptr) << name;
  for (const char* name : {"", "Str1", "ZELMX"}) EXPECT_EQ(ResourceIcon(name), nullptr) << name;
}

// ---- Project assembly ------------------------------------------------------

TEST(Project, AssemblesAndWiresBothElements) {
  TClassDLL_8B21D88 project;
  TZEDLL& b = *project.Boundary;
  TZEMathParse& m = *project.MathParse;
  EXPECT_EQ(LinkDispatcher, StandardDispatcher);

  EXPECT_GE(b.EventNames.Count(), 2u);
  EXPECT_EQ(b.EventLinks.size(), b.EventNames.Count());
  EXPECT_EQ(b.VarNames.Count(), 0u);  // the empty name finds no text
  EXPECT_TRUE(b.VarLinks.empty());
  EXPECT_NE(b.Icon, nullptr);

  EXPECT_EQ(m.ArgCount, 2);
  EXPECT_EQ(m.ArgLinks.size(), 2u);
  for (const TEventLink& link : m.ArgLinks) EXPECT_FALSE(IsConnected(link));
  EXPECT_EQ(m.ExprText, std::string("%1 + %2") + kEndMark);
  EXPECT_TRUE(m.RealResult);
  EXPECT_EQ(RealBits(m.DefaultValue), 0u);
  EXPECT_EQ(RealBits(m.LastResult), 0u);
  EXPECT_EQ(RealBits(m.AngleFactor), 0x3FF0000000000000ull);
  EXPECT_EQ(m.Pos, -1);

  struct Expected {
    const TEventLink& link;
    TLinkHandler handler;
    void* target;
    uint16_t index;
  };
  const Expected links[] = {
      {m.ResultLink, TZEDLL::PassToHost, &b, 0},
      {m.AuxLink, TZEDLL::PassToHost, &b, 1},
      {b.EventLinks[0], TZEMathParse::Calculate, &m, 0},
      {b.EventLinks[1], TZEMathParse::ChangeExpression, &m, 1},
  };
  for (const Expected& e : links) {
    EXPECT_EQ(HandlerOf(e.link), e.handler);
    EXPECT_EQ(e.link.Target, e.target);
    EXPECT_EQ(e.link.Index, e.index);
  }
  for (size_t i = 2; i < b.EventLinks.size(); ++i) EXPECT_FALSE(IsConnected(b.EventLinks[i]));
}

// Stand-in resources for builds whose texts differ from ours.
const char* methodText = nullptr;
const char* StandInText(const char* name) { return std::strcmp(name, "Str2") == 0 ? methodText : nullptr; }
void* NoIcon(const char*) { return nullptr; }
const TProjectResources kStandIn = {StandInText, NoIcon};

// A method list of fewer than two lines: only the points that exist are
// wired, and nothing is written past the end of EventLinks.
TEST(Project, ShortMethodListsWireOnlyTheirPoints) {
  methodText = "Calculate";
  {
    TClassDLL_8B21D88 project(kStandIn);
    std::vector<TEventLink>& methods = project.Boundary->EventLinks;
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(HandlerOf(methods[0]), TZEMathParse::Calculate);
  }
  for (const char* text : {static_cast<const char*>(nullptr), "", "\r\n"}) {
    methodText = text;
    TClassDLL_8B21D88 project(kStandIn);
    EXPECT_LE(project.Boundary->EventLinks.size(), 1u);
    EXPECT_EQ(project.Boundary->Icon, nullptr);
    TData value;
    project.Boundary->RunMethod(value, 1);  // no such point: nothing happens
  }
}

// A build without resources: no points at all, a null icon, and requests
// that reach nothing.
TEST(Project, WithoutResourcesHasNoPoints) {
  methodText = nullptr;
  TClassDLL_8B21D88 project(kStandIn);
  EXPECT_TRUE(project.Boundary->EventLinks.empty());
  EXPECT_TRUE(project.Boundary->VarLinks.empty());
  EXPECT_EQ(project.Boundary->Icon, nullptr);
  hostCalls.clear();
  project.Boundary->HostEventProc = RecordHost;
  TData value;
  value.Kind = dkInteger;
  project.Boundary->RunMethod(value, 0);
  EXPECT_TRUE(hostCalls.empty());
}

// ---- Errors leaving an export ----------------------------------------------

#ifdef _WIN32
// The library's own C++ exceptions never unwind into a host: each becomes the
// SEH code that the export then raises.
TEST(ExportGuard, LibraryExceptionsBecomeSehCodes) {
  EXPECT_EQ(RunCaught([] {}), 0u);
  static const char byte = 0;
  // A text block for a text of nearly 4 GiB cannot be had in a 32-bit
  // process, nor one beyond the block's 32-bit length in a 64-bit process:
  // exhausted memory, before anything is read.
  static const size_t huge = sizeof(size_t) == 8 ? static_cast<size_t>(UINT64_C(0x100000000)) : 0xFFFFFFF0u;
  EXPECT_EQ(RunCaught([] { text::New(std::string_view(&byte, huge)); }), ZEMATH_EXCEPTION_NO_MEMORY);
  EXPECT_EQ(RunCaught([] { throw std::bad_alloc(); }), ZEMATH_EXCEPTION_NO_MEMORY);
  EXPECT_EQ(RunCaught([] { RaiseRangeCheck(); }), ZEMATH_EXCEPTION_INTERNAL);
}
#endif

}  // namespace
}  // namespace zemath
