/*
 * Holds the content and behaviour settings of one toast as plain values, with no platform calls. A
 * caller picks the kind at construction, fills the rest through setters, and the code that shows
 * the toast reads it back. The kind decides how many text fields exist and whether images count,
 * so hasImage, hasHeroImage and isToastGeneric are computed on each call instead of being stored.
 */
#pragma once
// What one toast shows and how it behaves.
#include <cstdint>
#include <string>
#include <vector>

namespace WinToastLib {

class WinToastTemplate {
 public:
  // The platform's ToastTemplateType.
  enum WinToastTemplateType : int32_t {
    // The image kinds must stay below Text01: hasImage tests the order, not the single values.
    ImageAndText01 = 0,
    ImageAndText02 = 1,
    ImageAndText03 = 2,
    ImageAndText04 = 3,
    Text01 = 4,
    Text02 = 5,
    Text03 = 6,
    Text04 = 7,
  };
  enum AudioOption : int32_t { Default = 0, Silent = 1, Loop = 2 };
  enum Duration : int32_t { System = 0, Short = 1, Long = 2 };
  enum CropHint : int32_t { Square = 0, Circle = 1 };

  // Kind 2 (ImageAndText03) has two text fields.
  explicit WinToastTemplate(WinToastTemplateType kind = ImageAndText03);

  void setTextField(const std::wstring& text, size_t index);
  void setImagePath(const std::wstring& path) { image_path_ = path; }
  // The path is kept for any kind, but hasHeroImage reports it only for a kind with an image.
  void setHeroImagePath(const std::wstring& path, bool inline_image) {
    hero_image_path_ = path;
    inline_hero_image_ = inline_image;
  }
  // Stored unchecked. Both overloads write the same field, so the last call wins.
  void setAudioPath(const std::wstring& uri) { audio_path_ = uri; }
  // One of the 26 system sounds, by number.
  void setAudioPath(int32_t system_sound);
  void setAudioOption(AudioOption option) { audio_option_ = option; }
  void setDuration(Duration duration) { duration_ = duration; }
  void setExpiration(int64_t milliseconds) { expiration_ = milliseconds; }
  void setAttributionText(const std::wstring& text) { attribution_text_ = text; }
  void setScenario(const std::wstring& scenario) { scenario_ = scenario; }
  void setCropHint(CropHint hint) { crop_hint_ = hint; }
  // Labels keep the order of the calls, and duplicates are kept too.
  void addAction(const std::wstring& label) { actions_.push_back(label); }

  size_t textFieldsCount() const { return text_fields_.size(); }
  const std::vector<std::wstring>& textFields() const { return text_fields_; }
  const std::vector<std::wstring>& actions() const { return actions_; }
  const std::wstring& imagePath() const { return image_path_; }
  const std::wstring& heroImagePath() const { return hero_image_path_; }
  bool isInlineHeroImage() const { return inline_hero_image_; }
  const std::wstring& audioPath() const { return audio_path_; }
  const std::wstring& attributionText() const { return attribution_text_; }
  const std::wstring& scenario() const { return scenario_; }
  int64_t expiration() const { return expiration_; }
  AudioOption audioOption() const { return audio_option_; }
  WinToastTemplateType type() const { return kind_; }
  Duration duration() const { return duration_; }
  CropHint cropHint() const { return crop_hint_; }

  bool hasImage() const { return kind_ < Text01; }
  bool hasHeroImage() const { return hasImage() && !hero_image_path_.empty(); }
  // A circular crop is enough by itself: Text01 with Circle is generic although it has no image.
  bool isToastGeneric() const { return hasHeroImage() || crop_hint_ == Circle; }

 private:
  // Sized in the constructor and not resized by any setter, so the count always fits the kind.
  std::vector<std::wstring> text_fields_;
  std::vector<std::wstring> actions_;
  std::wstring image_path_;
  std::wstring hero_image_path_;
  bool inline_hero_image_ = false;
  std::wstring audio_path_;
  std::wstring attribution_text_;
  std::wstring scenario_ = L"Default";
  int64_t expiration_ = 0;
  AudioOption audio_option_ = Default;
  // Initialised after text_fields_, which is declared first; the field count therefore has to come
  // from the constructor's argument and not from this member.
  WinToastTemplateType kind_;
  Duration duration_ = System;
  CropHint crop_hint_ = Square;
};

// "ms-winsoundevent:Notification." and the sound's name; empty for an
// unknown number.
std::wstring SystemSoundUri(int32_t system_sound);

}  // namespace WinToastLib
