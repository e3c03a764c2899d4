#include "config/global_config.h"

void GlobalConfig::ParsePseudoProtocol() {}
