/*
 * Sizes a toast's text fields from its template kind and maps system sound numbers to event URIs.
 * The constructor fixes the field count, so later writes only replace entries that exist. The
 * numeric setAudioPath resolves its number through SystemSoundUri, which reads a table built on
 * first use.
 */
#include "toast/wintoast_template.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <map>

namespace WinToastLib {

namespace {

size_t TextFieldsOf(WinToastTemplate::WinToastTemplateType kind) {
  switch (kind) {
    case WinToastTemplate::ImageAndText01:
    case WinToastTemplate::Text01:
      return 1;
    case WinToastTemplate::ImageAndText02:
    case WinToastTemplate::ImageAndText03:
    case WinToastTemplate::Text02:
    case WinToastTemplate::Text03:
      return 2;
    default:
      return 3;
  }
}

const std::map<int32_t, std::wstring>& SystemSounds() {
  static const std::map<int32_t, std::wstring> sounds = [] {
    std::map<int32_t, std::wstring> m;
    const std::wstring prefix = L"ms-winsoundevent:Notification.";
    m[0] = prefix + L"Default";
    m[1] = prefix + L"IM";
    m[2] = prefix + L"Mail";
    m[3] = prefix + L"Reminder";
    m[4] = prefix + L"SMS";
    m[5] = prefix + L"Looping.Alarm";
    // Key 4 + i: "Looping.Alarm2" gets 6 and "Looping.Alarm10" gets 14, which leaves 15 for the
    // plain call sound.
    for (int i = 2; i <= 10; ++i) m[4 + i] = prefix + fmt::format(L"Looping.Alarm{}", i);
    m[15] = prefix + L"Looping.Call";
    // Fills 16 to 25, which completes the 26 sounds.
    for (int i = 1; i <= 10; ++i) m[15 + i] = prefix + fmt::format(L"Looping.Call{}", i);
    return m;
  }();
  return sounds;
}

}  // namespace

WinToastTemplate::WinToastTemplate(WinToastTemplateType kind)
    : text_fields_(TextFieldsOf(kind)), kind_(kind) {}

void WinToastTemplate::setTextField(const std::wstring& text, size_t index) {
  // An index past the last field is ignored; Text01 accepts index 0 only.
  if (index < text_fields_.size()) text_fields_[index] = text;
}

void WinToastTemplate::setAudioPath(int32_t system_sound) {
  // An unknown number empties the path, even if a URI was set before.
  audio_path_ = SystemSoundUri(system_sound);
}

std::wstring SystemSoundUri(int32_t system_sound) {
  const auto& sounds = SystemSounds();
  auto it = sounds.find(system_sound);
  return it == sounds.end() ? std::wstring() : it->second;
}

}  // namespace WinToastLib
