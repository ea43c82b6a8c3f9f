// The expression element's settings, inputs and outputs.
#include "calc/element.h"
