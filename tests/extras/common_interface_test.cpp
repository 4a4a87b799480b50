// CommonInterface through the real runtime: filling tables from bytes, texture coordinates, the
// synthetic click, the Java bridge's static fields and the camera's grayscale switch.
#include <gtest/gtest.h>

#include "boot/ScriptSurface.h"
#include "bridge/Eventer.h"
#include "extras/RawGraphic.h"
#include "platform/engine/Camera.h"
#include "platform/engine/EventTrigger.h"
#include "platform/engine/GrayscaleEffect.h"
#include "platform/engine/UiEventSystem.h"
#include "platform/script/ScriptTest.h"

namespace {

// Runs script snippets against the CommonInterface functions and checks the results through script
// globals and through the engine objects they touched. The fixture creates the event system and
// the camera, starts the runtime, registers the script surface and then defines a helper, so each
// snippet finds all of them ready. Tests use run() for snippets that should succeed, global() to
// read an expression as text and error() for the message of a failing one.
class CommonInterfaceTest : public script_test::ScriptTest {
 protected:
  CommonInterfaceTest() {
    engine_.createObject("EventSystem").addComponent<engine::UiEventSystem>();
    camera_ = &engine_.createObject("Main Camera").addComponent<engine::Camera>();
    start();
    registerScriptSurface(L());
    // pairs() promises no order, so keys() sorts its parts to make the text comparable. The sort
    // is by text, which matches the numeric order only while keys have a single digit.
    run(R"(
      function keys(t)
        local out = {}
        for k, v in pairs(t) do out[#out + 1] = k .. '=' .. v end
        table.sort(out)
        return table.concat(out, ' ')
      end
    )");
  }
  engine::Camera* camera_;
};

TEST_F(CommonInterfaceTest, SetTableStoresBytesAtKeysFromOne) {
  // The bytes include 255 and 0 to show that values arrive unsigned and that a zero byte does not
  // end the data.
  run("t = {} CommonInterface.setTable(t, Std.ByteArray.FromString('\\255\\0\\127'), 3)");
  EXPECT_EQ(global("keys(t)"), "1=255 2=0 3=127");
  // A count of 0 writes nothing and does not clear the table either, so the 9 stays.
  run("t = {9} CommonInterface.setTable(t, Std.ByteArray.FromString('ab'), 0)");
  EXPECT_EQ(global("keys(t)"), "1=9");
  // Beyond the bytes: what fits is stored, then the error; the stack is as before.
  const int top = lua_gettop(L());
  EXPECT_NE(error("t = {} CommonInterface.setTable(t, Std.ByteArray.FromString('ab'), 5)").find("beyond the 2 bytes"),
            std::string::npos);
  EXPECT_EQ(global("keys(t)"), "1=97 2=98");
  // Missing bytes are an error only when some are asked for; with a count of 0, nil is accepted.
  EXPECT_NE(error("CommonInterface.setTable({}, nil, 1)").find("no bytes"), std::string::npos);
  run("CommonInterface.setTable({}, nil, 0)");
  // Covers failing and successful calls alike: a value left on the stack by any of them would
  // raise the top.
  EXPECT_EQ(lua_gettop(L()), top);
}

TEST_F(CommonInterfaceTest, SetUVTakesFourVectorsFromTheLastArgument) {
  run(R"(
    g = Engine.SceneObject.New('quad'):AddComponent(RawGraphic)
    local V = Engine.Vector2.New
    CommonInterface.setUV(g.mesh, {V(0, 0), V(0.5, 0), V(0.5, 1), V(0, 1)})
  )");
  auto* graphic = engine_.find("quad")->getComponent<RawGraphic>();
  ASSERT_TRUE(graphic && graphic->mesh);
  const auto& uv = graphic->mesh->uv;
  ASSERT_EQ(uv.size(), 4u);
  // Script keys 1 to 4 become indexes 0 to 3, so the second vector (0.5, 0) is found at uv[1].
  EXPECT_EQ(uv[1].x, 0.5f);
  EXPECT_EQ(uv[2].y, 1.0f);
  // With only one vector given, the message names the first missing key.
  EXPECT_NE(error("CommonInterface.setUV(g.mesh, {Engine.Vector2.New(0, 0)})").find("key 2"), std::string::npos);
}

TEST_F(CommonInterfaceTest, PointerClickReachesTheObjectsOwnClickHandlers) {
  run(R"(
    clicks = {}
    target = Engine.SceneObject.New('button')
    local child = Engine.SceneObject.New('label')
    child.parent = target
    Eventer.add(target:AddComponent(Engine.UI.Image), 4, function(data) clicks[#clicks + 1] = tostring(data.eventSystem) end)
    CommonInterface.PointerClickHandler(target)
    CommonInterface.PointerClickHandler(child)  -- a child has no handlers of its own
  )");
  // Two clicks were sent but one was counted: the click on the child does not travel up to its
  // parent.
  EXPECT_EQ(global("#clicks"), "1");
  // The handler's event data carries an event system, here the one that the fixture created.
  EXPECT_NE(global("clicks[1]"), "nil");
}

TEST_F(CommonInterfaceTest, JavaStaticFieldsAndTheGrayscaleSwitch) {
  EXPECT_EQ(global("CommonInterface.GetAndroidJavaActivity('engine.android.Player', 'currentActivity').className"),
            "android.app.Activity");
  EXPECT_NE(error("CommonInterface.GetAndroidJavaActivity('no.Such', 'currentActivity')").find("java class not found: no.Such"),
            std::string::npos);
  EXPECT_NE(error("CommonInterface.GetAndroidJavaActivity('engine.android.Player', 'x')").find("no static field x"),
            std::string::npos);

  run("CommonInterface.cameraGray(Engine.Camera.main, true)");
  // The fixture adds only a Camera, so finding the effect here shows that switching on attached
  // it.
  auto* gray = camera_->sceneObject().getComponent<engine::GrayscaleEffect>();
  ASSERT_NE(gray, nullptr);
  EXPECT_TRUE(gray->enabled());
  // Switching off twice must be harmless. The component stays attached and is merely disabled, so
  // the pointer taken above is still usable.
  run("CommonInterface.cameraGray(Engine.Camera.main, false) CommonInterface.cameraGray(Engine.Camera.main, false)");
  EXPECT_FALSE(gray->enabled());
  EXPECT_NE(error("CommonInterface.cameraGray(nil, true)").find("no camera"), std::string::npos);
}

}  // namespace
