/*
 * Defers the device id lookup until a row is encrypted or decrypted.
 */
#include "config_table/config_table.h"
#include "report/vantor_client.h"

namespace config_table {

EncryptionKeySource DeviceIdKeySource() {
  return [] { return VantorClient::VantorDeviceId(); };
}

}  // namespace config_table
