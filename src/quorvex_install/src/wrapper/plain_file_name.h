#pragma once
// Names that come from the configuration or a remote answer (an app id, say)
// and end up as one component of a path under the install-resources folder.
#include <string_view>

// True when `name` is one path component that stays where it is put: not
// empty, not made of dots only, and free of separators, drive colons,
// wildcards and control characters.
bool IsPlainFileName(std::string_view name);
