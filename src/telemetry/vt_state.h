#pragma once
#include <cstdint>

// Stores the virtualisation state as "VtState" (REG_QWORD, sign-extended)
// under the product key in the machine hive.
bool WriteVtState(int32_t state);
