/*
 * Builds the registry key once at construction, so every later read and write uses the same key
 * and value name.
 */
#include "platform/mark_flag.h"

#include "platform/client_paths.h"
#include "platform/registry.h"

#include <utility>

MarkFlag::MarkFlag(std::wstring name)
    : name_(std::move(name)), key_(ClientPaths::Instance().product_key() + L"\\Mark") {}

bool MarkFlag::IsSet() const { return RegReadQword(HKEY_CURRENT_USER, key_, name_, 0) != 0; }

void MarkFlag::Set() const { RegWriteQword(HKEY_CURRENT_USER, key_, name_, 1); }
