/*
 * Tests a name against three character rules and refuses it at the first one broken.
 */
#include "wrapper/plain_file_name.h"

bool IsPlainFileName(std::string_view name) {
  if (name.find_first_not_of('.') == std::string_view::npos) return false;  // also empty
  for (const char c : name) {
    // The cast keeps UTF-8 bytes from 0x80 up, negative in a signed char, from counting as control
    // characters.
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}
