/*
 * Forwards resolve and reject to the shared PendingCall as CallOutcomes. The call's
 * first-settle-wins rule makes any later settle a no-op.
 */
#include "platform/modulehost/Promise.h"

namespace platform {

void Promise::resolve(Value value) const { call_->settle(CallOutcome::resolved(std::move(value))); }

void Promise::reject(const std::string& code, const std::string& message) const {
  call_->settle(CallOutcome::rejected(code, message));
}

// Keeps the exception's code, and uses its reason as the message.
void Promise::reject(const ModuleException& exception) const { reject(exception.code(), exception.reason()); }

}  // namespace platform
