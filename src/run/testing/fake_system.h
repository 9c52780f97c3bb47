// The fake System now lives beside the interface it fakes; this name is
// kept for the tests that still include it.

#ifndef KESTROVA_RUN_TESTING_FAKE_SYSTEM_H_
#define KESTROVA_RUN_TESTING_FAKE_SYSTEM_H_

#include "platform/system/testing/fake_system.h"

#endif  // KESTROVA_RUN_TESTING_FAKE_SYSTEM_H_
