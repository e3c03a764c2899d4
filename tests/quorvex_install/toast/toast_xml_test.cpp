/*
 * Compares the XML that EditToastXml makes of a toast with the exact text or fragments expected.
 * Edit takes the stock document for the toast's type, runs the edit on it and returns the result
 * as text, so a full comparison shows what was left alone as well as what was added. The Windows
 * version is passed in as a value, which keeps the results independent of the machine that runs
 * the tests.
 */
#include "toast/toast_xml.h"

#include "fake_toast_runtime.h"

#include <gtest/gtest.h>

using WinToastLib::EditToastXml;
using WinToastLib::WindowsVersion;
using WinToastLib::WinToastTemplate;

namespace {

// Three versions for three sets of features: 6.3 gets texts and image only, 10586 gets the generic
// layout without circle crop or inline hero image, and 19045 gets both of these as well.
const WindowsVersion kWindows10{10, 0, 19045};
const WindowsVersion kWindows8{6, 3, 9600};
const WindowsVersion kWindows10Early{10, 0, 10586};

// The installer's own toast.
WinToastTemplate InstallerToast() {
  WinToastTemplate toast(WinToastTemplate::ImageAndText03);
  toast.setTextField(L"Title", 0);
  toast.setTextField(L"Body", 1);
  toast.setDuration(WinToastTemplate::Long);
  toast.setAudioOption(WinToastTemplate::Default);
  // Choosing sound 0 is what brings in an audio element with the default sound; a toast with no
  // audio settings gets no such element, as AudioOptions checks.
  toast.setAudioPath(0);
  return toast;
}

std::wstring Edit(const WinToastTemplate& toast, const WindowsVersion& version,
                  HRESULT* result = nullptr) {
  // A fresh document for each call, so one toast can be edited several times, for several
  // versions, without traces of the earlier edit. The text is returned even when the edit fails.
  auto document = faketoast::StockTemplate(toast.type());
  const HRESULT hr = EditToastXml(*document, toast, version);
  if (result) *result = hr;
  return document->Xml();
}

}  // namespace

TEST(ToastXml, InstallerToastOnWindows10) {
  // Starts as a failure, so the S_OK below can only come from the edit.
  HRESULT hr = E_FAIL;
  EXPECT_EQ(Edit(InstallerToast(), kWindows10, &hr),
            L"<toast duration=\"long\" scenario=\"Default\"><visual>"
            L"<binding template=\"ToastImageAndText03\">"
            L"<image id=\"1\" src=\"file:///\"/>"
            L"<text id=\"1\">Title</text><text id=\"2\">Body</text></binding></visual>"
            L"<audio src=\"ms-winsoundevent:Notification.Default\"/></toast>");
  EXPECT_EQ(hr, S_OK);
}

TEST(ToastXml, MajorVersion6WritesOnlyTextsAndImage) {
  WinToastTemplate toast = InstallerToast();
  // The attribution and the action are added to show that they are dropped here, as are the
  // duration, the scenario and the audio of the installer's toast.
  toast.setAttributionText(L"via");
  toast.addAction(L"Open");
  EXPECT_EQ(Edit(toast, kWindows8),
            L"<toast><visual><binding template=\"ToastImageAndText03\">"
            L"<image id=\"1\" src=\"file:///\"/>"
            L"<text id=\"1\">Title</text><text id=\"2\">Body</text></binding></visual></toast>");
}

TEST(ToastXml, ActionsMakeTheToastGenericAndLong) {
  WinToastTemplate toast(WinToastTemplate::Text02);
  toast.addAction(L"Open");
  toast.addAction(L"Later");
  // The generic template is named on the toast element while the binding keeps ToastText02. Each
  // action's argument is its index, counted from 0, and "long" appears although no duration was
  // set.
  EXPECT_EQ(Edit(toast, kWindows10),
            L"<toast template=\"ToastGeneric\" duration=\"long\" scenario=\"Default\"><visual>"
            L"<binding template=\"ToastText02\"><text id=\"1\"></text><text id=\"2\"></text></binding>"
            L"</visual><actions><action content=\"Open\" arguments=\"0\"/>"
            L"<action content=\"Later\" arguments=\"1\"/></actions></toast>");

  toast.setDuration(WinToastTemplate::Short);  // overrides the action's "long"
  EXPECT_NE(Edit(toast, kWindows10).find(L"duration=\"short\""), std::wstring::npos);
}

TEST(ToastXml, AudioOptions) {
  WinToastTemplate silent(WinToastTemplate::Text01);
  silent.setAudioOption(WinToastTemplate::Silent);
  EXPECT_NE(Edit(silent, kWindows10).find(L"<audio silent=\"true\"/>"), std::wstring::npos);

  WinToastTemplate loop(WinToastTemplate::Text01);
  loop.setAudioPath(15);
  loop.setAudioOption(WinToastTemplate::Loop);
  EXPECT_NE(Edit(loop, kWindows10)
                .find(L"<audio src=\"ms-winsoundevent:Notification.Looping.Call\" loop=\"true\"/>"),
            std::wstring::npos);

  WinToastTemplate none(WinToastTemplate::Text01);
  EXPECT_EQ(Edit(none, kWindows10).find(L"<audio"), std::wstring::npos);
}

// Alarms take 5 to 14 and calls 15 to 25. There is no Alarm1, so Alarm2 is 6 and Alarm10 is 14,
// but there is a Call1, so Call is 15, Call1 is 16 and Call10 is 25. An index past the end gives
// an empty string.
TEST(ToastXml, SystemSounds) {
  EXPECT_EQ(WinToastLib::SystemSoundUri(0), L"ms-winsoundevent:Notification.Default");
  EXPECT_EQ(WinToastLib::SystemSoundUri(4), L"ms-winsoundevent:Notification.SMS");
  EXPECT_EQ(WinToastLib::SystemSoundUri(5), L"ms-winsoundevent:Notification.Looping.Alarm");
  EXPECT_EQ(WinToastLib::SystemSoundUri(6), L"ms-winsoundevent:Notification.Looping.Alarm2");
  EXPECT_EQ(WinToastLib::SystemSoundUri(14), L"ms-winsoundevent:Notification.Looping.Alarm10");
  EXPECT_EQ(WinToastLib::SystemSoundUri(16), L"ms-winsoundevent:Notification.Looping.Call1");
  EXPECT_EQ(WinToastLib::SystemSoundUri(25), L"ms-winsoundevent:Notification.Looping.Call10");
  EXPECT_EQ(WinToastLib::SystemSoundUri(26), L"");
}

TEST(ToastXml, ImagePathLimits) {
  WinToastTemplate toast(WinToastTemplate::ImageAndText01);
  HRESULT hr = E_FAIL;
  toast.setImagePath(std::wstring(251, L'a'));
  const std::wstring xml = Edit(toast, kWindows10, &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_NE(xml.find(L"src=\"file:///" + std::wstring(251, L'a') + L"\""), std::wstring::npos);
  toast.setImagePath(std::wstring(252, L'a'));
  Edit(toast, kWindows10, &hr);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x8007007A));
}

TEST(ToastXml, CircleCropDependsOnTheBuild) {
  WinToastTemplate toast(WinToastTemplate::ImageAndText01);
  toast.setCropHint(WinToastTemplate::Circle);
  const std::wstring early = Edit(toast, kWindows10Early);
  EXPECT_NE(early.find(L"<binding template=\"ToastGeneric\">"), std::wstring::npos);
  EXPECT_NE(early.find(L"placement=\"appLogoOverride\""), std::wstring::npos);
  // On the early build the crop request still changes the binding and the image placement; only
  // the crop attribute itself is held back.
  EXPECT_EQ(early.find(L"hint-crop"), std::wstring::npos);
  EXPECT_NE(Edit(toast, kWindows10).find(L"hint-crop=\"circle\""), std::wstring::npos);
}

TEST(ToastXml, AttributionAndHeroImage) {
  WinToastTemplate toast(WinToastTemplate::ImageAndText02);
  toast.setTextField(L"T", 0);
  toast.setAttributionText(L"via Quorvex");
  toast.setHeroImagePath(L"C:\\hero.png", false);
  // The attribution text and the hero image carry no id, unlike the stock elements, and the unset
  // second text stays as an empty element.
  EXPECT_EQ(Edit(toast, kWindows10),
            L"<toast scenario=\"Default\"><visual><binding template=\"ToastGeneric\">"
            L"<image id=\"1\" src=\"file:///\" placement=\"appLogoOverride\"/>"
            L"<text id=\"1\">T</text><text id=\"2\"></text>"
            L"<text placement=\"attribution\">via Quorvex</text>"
            L"<image placement=\"hero\" src=\"C:\\hero.png\"/></binding></visual></toast>");

  toast.setHeroImagePath(L"C:\\hero.png", true);
  const std::wstring inline_hero = Edit(toast, kWindows10);
  // An inline hero image has no placement attribute. The early build leaves the image out
  // altogether rather than placing it elsewhere.
  EXPECT_NE(inline_hero.find(L"<image src=\"C:\\hero.png\"/>"), std::wstring::npos);
  EXPECT_EQ(Edit(toast, kWindows10Early).find(L"C:\\hero.png"), std::wstring::npos);
}

TEST(ToastXml, AFailingStepStopsTheEditing) {
  WinToastTemplate toast(WinToastTemplate::Text01);
  toast.setAudioOption(WinToastTemplate::Silent);
  auto document = faketoast::StockTemplate(toast.type());
  // The silent audio element has to be created, so this makes that step fail. The scenario is
  // written in the Windows 10 results above, so its absence shows that the edit ended before
  // reaching it.
  document->fail_create = true;
  EXPECT_EQ(EditToastXml(*document, toast, kWindows10), E_FAIL);
  EXPECT_EQ(document->Xml().find(L"scenario"), std::wstring::npos);
}
