// The former name of jet_file.h, which now declares OpenJetFile beside
// JetFile: include that one.

#ifndef KESTROVA_PLATFORM_JET_DATABASE_H_
#define KESTROVA_PLATFORM_JET_DATABASE_H_

#include "platform/jet/jet_file.h"

#endif  // KESTROVA_PLATFORM_JET_DATABASE_H_
