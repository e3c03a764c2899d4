#pragma once
// An NVIDIA driver profile for the client's assistant, so that its OpenGL
// check runs with the settings the client itself runs with.
#include <cstdint>
#include <string>

// True when the profile was saved; false without the NVIDIA driver.
bool SetNvidiaProfile(const std::wstring& assistant_path);

// The driver's library at a path of the test's choosing (nullptr: the
// system's "nvapi64.dll").
void SetNvapiLibraryForTesting(const wchar_t* path);

// The OpenGL threading setting: machines with few hardware threads get 2.
uint32_t OglThreadControlValue(unsigned hardware_threads);
