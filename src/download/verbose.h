#pragma once
// The engine writes no log of its own: its diagnostics go to the caller's
// optional verbose callback as printf-style texts.
#include "download/download_options.h"

namespace rangedl {

void output_verbose(const VerboseCallback& callback, const char* format, ...)
    __attribute__((format(gnu_printf, 2, 3)));

}  // namespace rangedl
