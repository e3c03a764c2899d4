#include "wrapper/install_window_texts.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

const std::array<const wchar_t*, 7> kComponentNames = {
    L"Other", L"Pellory组件", L"虚拟化组件", L"Android子系统", L"Talvy小程序组件", L"云游戏组件", L"Wumo小程序组件"};

}  // namespace

std::wstring ComponentName(std::optional<int32_t> kind) {
  const int32_t index = kind.value_or(1);
  // An event from a newer install flow may name a kind this window does
  // not know; it must not index past the table.
  if (index < 0 || index >= static_cast<int32_t>(kComponentNames.size())) return kComponentNames[0];
  return kComponentNames[index];
}

std::wstring DownloadingText(double value, const std::wstring& name) {
  return fmt::format(L"{:.2f}% 正在下载{}，请稍候...", value, name);
}

std::wstring InstallingText(const std::wstring& action, const std::wstring& name) {
  return fmt::format(L"正在{}{}，请稍候...", action, name);
}

std::wstring FailureText(int32_t exit_code) {
  if (exit_code == 1 || exit_code == 2 || exit_code == 6) return L"网络下载失败，请检查网络后重新安装";
  return L"安装失败，请重试";
}

std::optional<double> AppDownloadValue(const std::string& progress, double download_share) {
  if (progress.empty()) return std::nullopt;
  const char* begin = progress.c_str();
  char* end = nullptr;
  const double p = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || !std::isfinite(p)) return std::nullopt;
  return p * (1.0 - download_share) * 100.0 + download_share * 100.0;
}

int ProgressBarValue(double value) {
  // Beyond int's range, or NaN, the cast would be undefined: a finite
  // progress text like "1e300" gets this far.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}
