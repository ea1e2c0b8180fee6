#pragma once
// A module host with the two brownfield modules registered, as a host app
// would register them, and the JavaScript side of it.
#include <memory>

#include "brownfield/ExpoBrownfieldModule.h"
#include "brownfield/ExpoBrownfieldStateModule.h"
#include "platform/modulehost/JavaScriptHandle.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/testing/TestEnvironment.h"

namespace tessaly::testing {

class BrownfieldFixture {
protected:
  BrownfieldFixture() {
    host_->registerModule(messagingModule_);
    host_->registerModule(stateModule_);
  }

  platform::Value returned(const std::shared_ptr<platform::PendingCall>& call) {
    auto outcome = call->outcome();
    if (!outcome) return "pending";
    if (outcome->kind == platform::CallOutcome::Kind::Rejected) return "rejected: " + outcome->message;
    return outcome->value;
  }

  platform::testing::TestEnvironment env_;
  std::shared_ptr<platform::ModuleHost> host_ = platform::ModuleHost::make();
  std::shared_ptr<ExpoBrownfieldModule> messagingModule_ = std::make_shared<ExpoBrownfieldModule>();
  std::shared_ptr<ExpoBrownfieldStateModule> stateModule_ = std::make_shared<ExpoBrownfieldStateModule>();
  platform::JavaScriptHandle js_{host_};
};

}  // namespace tessaly::testing
