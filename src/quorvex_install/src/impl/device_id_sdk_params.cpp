/*
 * Uses a function-local static, so other files' initialisers can call the getter early.
 */
#include "impl/device_id_sdk_params.h"

const DeviceIdSdkParams* GetDeviceIdSdkParams() {
  static const DeviceIdSdkParams params;
  return &params;
}

const DeviceIdSdkParams* g_device_id_sdk_params = GetDeviceIdSdkParams();
