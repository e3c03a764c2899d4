#pragma once
// The install variant's component-list source backed by the update service,
// the per-channel cache and the WinHttp download of the remote services.
#include "impl/client_update_source.h"

#include <memory>

std::unique_ptr<flow::ClientUpdateSource> MakeRemoteClientUpdateSource();
