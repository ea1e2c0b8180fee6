/*
 * Tests the navigation controller's stack and gesture set-up, and the notification center's weak
 * hold on target-selector observers. Pushes and pops are recorded as transitions that the test
 * reads back. A pushed controller and its children find the navigation controller through their
 * parents. An observer whose target is gone gets no more posts.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/NavigationController.h"

namespace platform {
namespace {

TEST(NavigationControllerTest, pushAndPopKeepTheRootAndRecordAnimation) {
  testing::TestEnvironment env;
  auto root = std::make_shared<ViewController>();
  // make with a root records a non-animated push, which is the first entry of the transitions read
  // below.
  auto navigation = NavigationController::make(root);
  auto child = std::make_shared<ViewController>();
  navigation->pushViewController(child, Animated::Yes);
  EXPECT_TRUE(child->isViewLoaded());
  EXPECT_EQ(child->navigationController(), navigation);
  auto grandchild = std::make_shared<ViewController>();
  child->addChild(grandchild);
  EXPECT_EQ(grandchild->navigationController(), navigation) << "found through the parent";

  EXPECT_EQ(navigation->popViewController(Animated::No), child);
  // After the pop, neither the child nor, through it, the grandchild reaches the navigation
  // controller any longer.
  EXPECT_FALSE(child->navigationController());
  EXPECT_FALSE(grandchild->navigationController());
  EXPECT_EQ(navigation->popViewController(Animated::Yes), nullptr) << "the root stays";
  EXPECT_EQ(navigation->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));

  // Three transitions are expected: the root's push from make, the animated push and the
  // unanimated pop; popping at the root added none.
  std::vector<std::pair<NavigationTransition::Kind, bool>> seen;
  for (const auto& t : navigation->transitions().calls()) seen.emplace_back(t.kind, t.animated);
  using K = NavigationTransition::Kind;
  EXPECT_EQ(seen, (std::vector<std::pair<K, bool>>{{K::Push, false}, {K::Push, true}, {K::Pop, false}}));
}

TEST(NavigationControllerTest, theInteractivePopRecogniserIsAScreenEdgePanOnItsView) {
  testing::TestEnvironment env;
  auto navigation = NavigationController::make();
  const auto& pop = navigation->interactivePopGestureRecognizer();
  EXPECT_EQ(pop->kind(), "screenEdgePan");
  EXPECT_TRUE(dynamic_cast<PanGestureRecognizer*>(pop.get())) << "a screen-edge pan is a pan";
  EXPECT_EQ(navigation->view()->gestureRecognizers(), (std::vector<std::shared_ptr<GestureRecognizer>>{pop}));
  // Adding the same recognizer again leaves a single entry on the view.
  navigation->view()->addGestureRecognizer(pop);
  EXPECT_EQ(navigation->view()->gestureRecognizers().size(), 1u) << "attached once";
  for (const char* kind : {"tap", "pan", "screenEdgePan", "longPress", "pinch", "swipe"}) {
    SCOPED_TRACE(kind);
    auto recognizer = makeGestureRecognizer(kind);
    ASSERT_TRUE(recognizer);
    EXPECT_EQ(recognizer->kind(), kind);
    EXPECT_TRUE(recognizer->isEnabled());
  }
  // A kind outside the six listed yields null.
  EXPECT_FALSE(makeGestureRecognizer("rotate"));
}

class Observer {
public:
  int heard = 0;
  void onPing(const Notification&) { ++heard; }
};

TEST(TargetSelectorObserverTest, isNeverCalledAfterItsTargetWasReleased) {
  testing::TestEnvironment env;
  NotificationCenter center;
  auto kept = std::make_shared<Observer>();
  auto released = std::make_shared<Observer>();
  std::weak_ptr<Observer> weak = released;
  center.addObserver(kept, &Observer::onPing, "ping", nullptr);
  center.addObserver(released, &Observer::onPing, "ping", nullptr);
  center.post("ping");
  EXPECT_EQ(released->heard, 1);
  released.reset();
  EXPECT_TRUE(weak.expired()) << "the center holds its observers weakly";
  // released is gone, so only kept hears this post.
  center.post("ping");
  center.post("pong");
  // kept heard both pings; the pong matches no observer's name.
  EXPECT_EQ(kept->heard, 2);
}

}  // namespace
}  // namespace platform
