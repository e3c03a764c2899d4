#pragma once
// The install window's progress and failure texts and the numbers behind
// them, kept apart from the controls so that they can be checked alone.
#include <cstdint>
#include <optional>
#include <string>

// The component name shown for an install event's component kind (0 to 6);
// a missing kind counts as 1, an unknown one as 0.
std::wstring ComponentName(std::optional<int32_t> kind);

// "{:.2f}% 正在下载{}，请稍候...".
std::wstring DownloadingText(double value, const std::wstring& name);
// "正在{}{}，请稍候...".
std::wstring InstallingText(const std::wstring& action, const std::wstring& name);
// The network text for exit codes 1, 2 and 6, the general one otherwise.
std::wstring FailureText(int32_t exit_code);

// The bar position of an app's download, its record's "progress" text being
// a fraction from 0 to 1: the download stage's share stays filled and the
// app fills the rest. Absent when the text is not a finite decimal number.
std::optional<double> AppDownloadValue(const std::string& progress, double download_share);

// Progress values are cut, not rounded, for the bar; they saturate at int's
// range and NaN gives 0.
int ProgressBarValue(double value);
