#pragma once

#include <memory>

#include "app/services/oauth_service.h"
#include "app/services/x_api_config.h"
#include "platform/state/state.h"

namespace quovex::app {

// The X registration of this run, read once from "x-api.json"; tests
// override it with the fake X's.
inline const auto xApiConfigProvider = platform::state::Provider<XApiConfigSource>(
    [](platform::state::Ref&) { return loadXApiConfig(); }, "xApiConfigProvider");

// The one connection service; null without an X registration.
inline const auto oauthServiceProvider = platform::state::Provider<std::shared_ptr<OAuthService>>(
    [](platform::state::Ref& ref) -> std::shared_ptr<OAuthService> {
        const XApiConfigSource source = ref.watch(xApiConfigProvider);
        if (!source.config) {
            return nullptr;
        }
        return std::make_shared<OAuthService>(*source.config);
    },
    "oauthServiceProvider");

}  // namespace quovex::app
