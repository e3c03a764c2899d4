#include "config_table/config_table.h"

namespace config_table {

// The analytics SDK's device id is not part of this build yet: without a key
// encrypted rows are neither written nor decrypted.
EncryptionKeySource DeviceIdKeySource() { return {}; }

}  // namespace config_table
