// Project assembly, in a fixed order: the boundary element (which installs
// the standard dispatcher), its point lists, the icon, the expression element
// with its settings, and the four links between them.
//
// The road of a request, as these links make it: the export (doWork,
// _ze_doWork) -> the record conversion (FlatToData for the plain interface;
// the environment's record is the host's own, worked on in place) ->
// TZEDLL::RunMethod -> EventLinks[index] -> LinkDispatcher (its forward step
// follows NextLink while a handler leaves dkForward set) -> the calculate
// handler, TZEMathParse::Calculate -> the evaluation -> ResultLink (AuxLink
// for a failure), through the dispatcher again -> TZEDLL::PassToHost -> the
// host adapter (PlainEventAdapter with DataToFlat, EnvEventAdapter) -> the
// host's event procedure.
#include "boundary/project.h"

#include <string>

#include "boundary/resource.h"
#include "platform/real_bits.h"

namespace zemath {

const TProjectResources kLibraryResources = {ResourceText, ResourceIcon};

TClassDLL_8B21D88::TClassDLL_8B21D88(const TProjectResources& resources) {
  Boundary = std::make_unique<TZEDLL>();

  std::string texts[4];
  for (int i = 0; i < 4; ++i) {
    const char* text = resources.Text(kPointListNames[i]);
    if (text) texts[i] = text;  // an absent text is the empty text
  }
  Boundary->SetEventPointNames(texts[0]);
  Boundary->SetMethodNames(texts[1]);
  Boundary->SetUnusedNames(texts[2]);
  Boundary->SetVarNames(texts[3]);

  Boundary->Icon = resources.Icon(kIconName);

  MathParse = std::make_unique<TZEMathParse>();
  MathParse->SetArgCount(2);
  MathParse->SetExprText("%1 + %2");
  MathParse->RealResult = true;
  double zero;
  SetRealBits(zero, 0);
  MathParse->SetDefaultValue(zero);
  MathParse->SetAngleMode(0);  // radians

  MathParse->ResultLink = MakeLink(TZEDLL::PassToHost, Boundary.get(), 0);
  MathParse->AuxLink = MakeLink(TZEDLL::PassToHost, Boundary.get(), 1);
  // A method list of fewer than two lines leaves the missing method points
  // unwired: their entries do not exist, and nothing is written past the end.
  std::vector<TEventLink>& methods = Boundary->EventLinks;
  if (methods.size() > 0) methods[0] = MakeLink(TZEMathParse::Calculate, MathParse.get(), 0);
  if (methods.size() > 1) methods[1] = MakeLink(TZEMathParse::ChangeExpression, MathParse.get(), 1);
}

}  // namespace zemath
