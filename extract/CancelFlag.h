#pragma once

#include "writers/CancelFlag.h"

// The program's one cancel flag; see writers/CancelFlag.h for who sets,
// clears and tests it.
CancelFlag &ProgramCancelFlag();
