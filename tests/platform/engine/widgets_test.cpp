/*
 * A small scene tree of loading-screen widgets is built for each test, and a listener records
 * which widget reported each change. The tests set properties through the widgets, read them back,
 * and compare the recorded sequence with the changes that really altered a value. The listener is
 * shared by all widgets and not tied to one engine, so it has to be removed when a test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Text.h"
#include "platform/engine/Texture.h"

using namespace engine;

namespace {

// The loading screen's widgets on their scene objects, and every change notification.
class WidgetsTest : public ::testing::Test {
 protected:
  // The listener is installed last, so nothing that happens while the tree is built is recorded.
  WidgetsTest() {
    auto& loading = engine.createObject("Canvas").addChild("Loading");
    auto& bg = loading.addChild("Bg");
    bg.addChild("Text").addComponent<Text>();
    bg.addChild("Bar").addComponent<Image>();
    loading.addChild("Effect").addChild("RawImage").addComponent<RawImage>();
    Widget::setChangeListener([this](const Widget& w) { changes.push_back(&w); });
  }
  // The listener holds this fixture's address, so it must be gone before the list of changes and
  // the engine are destroyed.
  ~WidgetsTest() override { Widget::setChangeListener(nullptr); }

  template <class T>
  T& widget(const char* path) {
    SceneObject* object = engine.find(path);
    EXPECT_NE(object, nullptr) << path;
    T* w = object->getComponent<T>();
    EXPECT_NE(w, nullptr) << path;
    return *w;
  }

  Engine engine{{}};
  // Holds one address per notification, in order, so both the sender and the number of calls can
  // be compared.
  std::vector<const Widget*> changes;
};

}  // namespace

TEST_F(WidgetsTest, FillAmountIsClampedAndReadBack) {
  auto& bar = widget<Image>("Canvas/Loading/Bg/Bar");
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float set, read;
  };
  // Values outside 0 to 1 go to the nearer end, infinities included. NaN compares false with
  // everything, so it needs a defined result, which is 0.
  for (Case c : {Case{0.5f, 0.5f}, {-0.25f, 0}, {1.5f, 1}, {inf, 1}, {-inf, 0}, {std::nanf(""), 0}, {1, 1}, {0, 0}}) {
    bar.setFillAmount(c.set);
    EXPECT_EQ(bar.fillAmount(), c.read) << c.set;
  }
  // The loading bar's percent: 1 of 200 stays at 0, 2 of 200 gives 1.
  bar.setFillAmount(1.0f / 200.0f);
  // 1 / 200 * 100 is 0.5, which floor takes to 0.
  EXPECT_EQ(static_cast<int>(std::floor(bar.fillAmount() * 100)), 0);
  bar.setFillAmount(2.0f / 200.0f);
  // The product lies right at the edge of floor, so a small loss of precision in the stored amount
  // would show 0 here.
  EXPECT_EQ(static_cast<int>(std::floor(bar.fillAmount() * 100)), 1);
}

TEST_F(WidgetsTest, NotifiesOnlyRealChanges) {
  auto& text = widget<Text>("Canvas/Loading/Bg/Text");
  auto& bar = widget<Image>("Canvas/Loading/Bg/Bar");
  auto& raw = widget<RawImage>("Canvas/Loading/Effect/RawImage");
  auto texture = std::make_shared<Texture>(4, 3, TextureFormat::RGB24, false);

  text.setText("游戏初始化");
  text.setText("游戏初始化");
  text.setLocalPosition({0, 64, 0});
  text.setLocalPosition({0, 64, 0});
  text.setAlignment(Alignment::MiddleCenter);
  text.setAlignment(Alignment::MiddleCenter);
  bar.setFillAmount(0.3f);
  bar.setFillAmount(0.3f);
  // Stored as 1, which differs from 0.3 and so counts as a change.
  bar.setFillAmount(2);
  bar.setFillAmount(1);  // still clamped to the same 1
  raw.setColor({1, 1, 1, 0.5f});
  raw.setColor({1, 1, 1, 0.5f});
  raw.setTexture(texture);
  raw.setTexture(texture);
  raw.setNativeSize();
  raw.setNativeSize();

  // Three from the text (string, position, alignment), two from the bar (0.3, then 1) and three
  // from the raw image (colour, texture, size set to 4 by 3). Each repeated call adds nothing.
  std::vector<const Widget*> expected = {&text, &text, &text, &bar, &bar, &raw, &raw, &raw};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(text.text(), "游戏初始化");
  EXPECT_EQ(text.localPosition(), (Vector3{0, 64, 0}));
  EXPECT_EQ(text.alignment(), Alignment::MiddleCenter);

  Widget::setChangeListener(nullptr);
  // The string differs from the current one, so an installed listener would have been called.
  text.setText("初始化游戏");  // no listener: nothing to call
  EXPECT_EQ(changes.size(), expected.size());
}

TEST_F(WidgetsTest, NativeSizeFollowsTheTexture) {
  auto& raw = widget<RawImage>("Canvas/Loading/Effect/RawImage");
  raw.setSize({10, 20});
  // Without a texture there is no size to take, so the 10 by 20 set before must stay.
  raw.setNativeSize();  // no texture yet
  EXPECT_EQ(raw.size().x, 10);
  EXPECT_EQ(raw.size().y, 20);

  auto texture = std::make_shared<Texture>(2, 2, TextureFormat::RGB565, false);
  raw.setTexture(texture);
  raw.setNativeSize();
  EXPECT_EQ(raw.size().x, 2);
  EXPECT_EQ(raw.size().y, 2);

  texture->apply(false, true);  // the size outlives the readable copy
  // Moves the size away from 2 by 2 first, so that the checks below prove it was taken from the
  // texture again.
  raw.setSize({1, 1});
  raw.setNativeSize();
  EXPECT_EQ(raw.size().x, 2);
  EXPECT_EQ(raw.size().y, 2);
  EXPECT_EQ(raw.texture(), texture);
}
