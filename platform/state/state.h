#pragma once

// The reactive state container: include this one header to write providers.

#include "platform/async/shared_future.h"
#include "platform/async/stream.h"
#include "platform/state/async_notifier_provider.h"
#include "platform/state/async_value.h"
#include "platform/state/clock_provider.h"
#include "platform/state/consumer.h"
#include "platform/state/future_provider.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "platform/state/state_notifier_provider.h"
#include "platform/state/stream_provider.h"
