#include "ActivityController/ActivityControllerAppDelegateSubscriber.h"

namespace tessaly {

ActivityControllerAppDelegateSubscriber::ActivityControllerAppDelegateSubscriber() = default;

}  // namespace tessaly
